// The browser build's compiling tier, behind the same calls as the x86-64
// one (interpreter/engine/native/tier.h): each region a WebAssembly module
// (generate.h), instantiated by the engine the core runs in and entered
// through the core's function table.

#include <algorithm>
#include <memory>

#include "interpreter/engine/native/tier.h"
#include "interpreter/engine/wasm/generate.h"
#include "interpreter/engine/wasm/instance.h"
#include "interpreter/engine/wasm/module.h"
#include "platform/signals.h"

namespace pellith::interpreter::native {

struct RegionCode {
    // Where the code reads its labels' blocks: it must stay put.
    std::unique_ptr<wasm::LabelBlocks> labels;
    std::vector<wasm::EntryBlock> entryBlocks;
    uint32_t slot = 0;
    // The label's entry the run last left for the signal flag, which the
    // run loop has acted on: entered there next, the code goes on after its
    // check rather than leave again while the flag stays up (as in the
    // browser while output waits for its timely flush).
    mutable uint32_t checkedAt = kNoLabel;
};

void RegionCodeDeleter::operator()(RegionCode* code) const noexcept {
    if (code->slot != 0) wasm::release(code->slot);
    delete code;
}

namespace {

// A module of one entry that returns at once: whether the engine here
// compiles what the core writes (a page's policy may forbid it).
bool engineCompiles() {
    wasm::Module m;
    wasm::Body body{.params = 3};
    body.i64(0);
    m.functions.push_back(
        {m.typeOf({{wasm::Type::I32, wasm::Type::I32, wasm::Type::I32}, {wasm::Type::I64}}),
         std::move(body)});
    m.exports.push_back({wasm::kEntryExport, m.functionIndex(0)});
    const uint32_t slot = wasm::instantiate(wasm::writeModule(m), {});
    if (slot == 0) return false;
    wasm::release(slot);
    return true;
}

const wasm::EntryBlock* entryAt(const RegionCode& code, uint32_t op) {
    const auto it =
        std::lower_bound(code.entryBlocks.begin(), code.entryBlocks.end(), op,
                         [](const wasm::EntryBlock& e, uint32_t at) { return e.op < at; });
    return it != code.entryBlocks.end() && it->op == op ? &*it : nullptr;
}

}  // namespace

bool available() {
    static const bool compiles = engineCompiles();
    return compiles;
}

RegionCodePtr compileRegion(const DecodedProgram& program, std::string_view text,
                            const Region& region, bool limited) {
    if (!available() || region.blocks.empty()) return nullptr;
    RegionCodePtr code(new RegionCode{
        std::make_unique<wasm::LabelBlocks>(wasm::labelBlocks(program, region)), {}, 0});
    wasm::RegionModule module = wasm::generateRegion(program, text, region, limited, *code->labels);
    code->slot = wasm::instantiate(module.bytes, wasm::coreFunctions());
    if (code->slot == 0) return nullptr;
    code->entryBlocks = std::move(module.entryBlocks);
    return code;
}

bool entersAt(const RegionCode& code, uint32_t op) {
    return entryAt(code, op) != nullptr;
}

NativeStop runRegion(const RegionCode& code, MachineState& m, uint64_t& jumpsLeft, uint32_t op) {
    const wasm::EntryBlock& entry = *entryAt(code, op);
    const uint32_t block = code.checkedAt == op ? entry.afterChecks : entry.block;
    platform::holdWaits(true);
    const uint64_t end = wasm::entryIn<wasm::RegionEntry>(code.slot)(&m, &jumpsLeft, block);
    platform::holdWaits(false);
    code.checkedAt = (end & wasm::kChecked) != 0 ? static_cast<uint32_t>(end) : kNoLabel;
    return {static_cast<uint32_t>(end), (end & wasm::kLimitReached) != 0, (end & wasm::kLeft) != 0,
            (end & wasm::kInterpret) != 0};
}

// The tier's listing is the x86-64 one's; this one writes none.
std::optional<std::string> nativeListing(const DecodedProgram&, std::string_view,
                                         const std::function<std::string(uint32_t)>&) {
    return std::nullopt;
}

}  // namespace pellith::interpreter::native
