// The engine's side of instance.h, linked into the browser builds (and the
// tests that run them in Node) with --js-library: a module's bytes, which the
// core wrote into its memory, compiled and instantiated with the core's
// memory and functions as its imports, and its entry put into the core's
// function table. Compiling WebAssembly is all this asks of the page's
// Content-Security-Policy ('wasm-unsafe-eval'); no script is evaluated.
mergeInto(LibraryManager.library, {
  // The table's slots that released instances left.
  $pellithFreeSlots: [],

  pellith_wasm_instantiate__deps: ['$pellithFreeSlots'],
  pellith_wasm_instantiate: function (bytes, length, functions, count) {
    try {
      var imports = {memory: wasmMemory};
      for (var k = 0; k < count; ++k) imports['f' + k] = wasmTable.get(HEAPU32[(functions >> 2) + k]);
      var code = HEAPU8.subarray(bytes, bytes + length);
      var module;
      try {
        module = new WebAssembly.Module(code);
      } catch (error) {
        // An engine may run out of code memory before its collector has
        // given back that of the released instances, and collect when it
        // does (Firefox): once more.
        if (error instanceof WebAssembly.CompileError) throw error;
        module = new WebAssembly.Module(code);
      }
      var instance = new WebAssembly.Instance(module, {core: imports});
      var slot = pellithFreeSlots.length > 0 ? pellithFreeSlots.pop() : wasmTable.grow(1);
      wasmTable.set(slot, instance.exports.run);
      return slot;
    } catch (error) {
      return 0;  // not compiled, linked or placed here: the caller runs without it
    }
  },

  pellith_wasm_release__deps: ['$pellithFreeSlots'],
  pellith_wasm_release: function (slot) {
    wasmTable.set(slot, null);
    pellithFreeSlots.push(slot);
  },
});
