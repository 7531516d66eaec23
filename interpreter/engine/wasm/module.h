#pragma once
// WebAssembly modules written as bytes, in the binary format every browser
// compiles: the sections a compiled region needs (its function types, the
// functions and the memory it imports, its own functions, their exports and
// code) and the instructions of a function's body, each appended as its
// opcode and immediates.

#include <cstdint>
#include <string>
#include <vector>

namespace pellith::interpreter::wasm {

enum class Type : uint8_t { I32 = 0x7F, I64 = 0x7E };

// What a block, a loop or an if leaves on the operand stack: nothing, or an
// i32.
enum class BlockType : uint8_t { Empty = 0x40, I32 = 0x7F };

// The instructions used, by their opcodes.
enum class Op : uint8_t {
    Unreachable = 0x00,
    Block = 0x02,
    Loop = 0x03,
    If = 0x04,
    Else = 0x05,
    End = 0x0B,
    Br = 0x0C,
    BrIf = 0x0D,
    BrTable = 0x0E,
    Return = 0x0F,
    Call = 0x10,
    Drop = 0x1A,
    Select = 0x1B,
    LocalGet = 0x20,
    LocalSet = 0x21,
    LocalTee = 0x22,
    I32Load = 0x28,
    I64Load = 0x29,
    I32Load16U = 0x2F,
    I32Store = 0x36,
    I64Store = 0x37,
    I32Store16 = 0x3B,
    I32Const = 0x41,
    I64Const = 0x42,
    I32Eqz = 0x45,
    I32Eq = 0x46,
    I32Ne = 0x47,
    I32LtS = 0x48,
    I32LtU = 0x49,
    I32GtU = 0x4B,
    I32LeU = 0x4D,
    I32GeU = 0x4F,
    I64Eqz = 0x50,
    I32Add = 0x6A,
    I32Sub = 0x6B,
    I32Mul = 0x6C,
    I32DivU = 0x6E,
    I32RemU = 0x70,
    I32And = 0x71,
    I32Or = 0x72,
    I32Xor = 0x73,
    I32Shl = 0x74,
    I32ShrU = 0x76,
    I64Add = 0x7C,
    I64Sub = 0x7D,
    I64Or = 0x84,
    I64ExtendI32U = 0xAD,
};

struct Signature {
    std::vector<Type> params;
    std::vector<Type> results;
    bool operator==(const Signature&) const = default;
};

// A function's body: its locals beyond its parameters, and its code (the
// end that closes the body is written with the module). Local indices count
// the parameters first.
struct Body {
    uint32_t params = 0;
    std::vector<Type> locals{};
    std::vector<uint8_t> code{};

    uint32_t addLocal(Type type) {
        locals.push_back(type);
        return params + static_cast<uint32_t>(locals.size()) - 1;
    }

    void op(Op o) { code.push_back(static_cast<uint8_t>(o)); }
    void u32(uint32_t v);  // unsigned LEB128
    void s32(int32_t v);   // signed LEB128
    void s64(int64_t v);

    void i32(int32_t v) {
        op(Op::I32Const);
        s32(v);
    }
    void i64(int64_t v) {
        op(Op::I64Const);
        s64(v);
    }
    void get(uint32_t local) { withIndex(Op::LocalGet, local); }
    void set(uint32_t local) { withIndex(Op::LocalSet, local); }
    void tee(uint32_t local) { withIndex(Op::LocalTee, local); }
    void call(uint32_t function) { withIndex(Op::Call, function); }
    // A load or store of memory at the address on the stack plus `offset`;
    // the alignment hint is the access's own size.
    void memory(Op access, uint32_t offset);

    void block(BlockType t = BlockType::Empty) { structured(Op::Block, t); }
    void loop(BlockType t = BlockType::Empty) { structured(Op::Loop, t); }
    void if_(BlockType t = BlockType::Empty) { structured(Op::If, t); }
    void else_() { op(Op::Else); }
    void end() { op(Op::End); }
    // Branches by depth: 0 is the innermost enclosing block, loop or if.
    void br(uint32_t depth) { withIndex(Op::Br, depth); }
    void brIf(uint32_t depth) { withIndex(Op::BrIf, depth); }
    void brTable(const std::vector<uint32_t>& depths, uint32_t otherwise);

  private:
    void withIndex(Op o, uint32_t index) {
        op(o);
        u32(index);
    }
    void structured(Op o, BlockType t) {
        op(o);
        code.push_back(static_cast<uint8_t>(t));
    }
};

struct FunctionImport {
    std::string module, name;
    uint32_t type;  // an index into Module::types
};

struct Function {
    uint32_t type;
    Body body;
};

struct Export {
    std::string name;
    uint32_t function;  // a function index: the imports first, then the module's own
};

struct Module {
    std::vector<Signature> types;
    std::vector<FunctionImport> imports;
    // The memory the module imports, as its module and name; none if empty.
    std::string memoryModule, memoryName;
    std::vector<Function> functions;
    std::vector<Export> exports;

    // The index of the signature among the types, added if new.
    uint32_t typeOf(const Signature& signature);
    // The function index of the module's own function `k`.
    uint32_t functionIndex(std::size_t k) const {
        return static_cast<uint32_t>(imports.size() + k);
    }
};

// The module in the binary format.
std::vector<uint8_t> writeModule(const Module& module);

}  // namespace pellith::interpreter::wasm
