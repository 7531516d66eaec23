#include "interpreter/engine/native/compile.h"

#include <algorithm>
#include <array>
#include <new>

#include "interpreter/engine/native/compiler.h"
#include "interpreter/engine/native/glue.h"
#include "platform/signals.h"

namespace pellith::interpreter::native {

void Compiler::markEntries() {
    entries.resize(region.blocks.size());
    for (std::size_t b = 0; b < region.blocks.size(); ++b) {
        entries[b].op = region.blocks[b].first;
        entries[b].block = static_cast<uint32_t>(b);
        entries[b].labelEntry = region.blocks[b].labelEntry;
    }
    // Where a loop may close within the region: the entries a jump or a
    // Goto of its blocks comes to from an op at or after them.
    const auto closesLoop = [&](uint32_t target, uint32_t from) {
        if (target > from) return;
        if (BlockEntry* e = entryAt(target)) e->closesLoop = true;
    };
    for (const RegionBlock& block : region.blocks) {
        for (uint32_t i = block.first; i < block.end; i = program.next(i)) {
            const OpCode opCode = program.codeAt(i);
            const Parts& parts = basePartsOf(opCode);
            for (int k = 0; k < parts.count; ++k) {
                const BasePart part = partAt(program, i, k);
                if (part.code == OpCode::Goto) closesLoop(part.index, i);
                if (part.code != OpCode::Jump) continue;
                if (indexRole(opCode) != IndexRole::Target) {
                    // A computed label may be any label's entry.
                    for (uint32_t entry : program.labelEntry)
                        if (entry != kNoLabel) closesLoop(entry, i);
                } else if (part.index != kNoLabel) {
                    closesLoop(part.index, i);
                }
            }
        }
    }
    partsBudget = 2 * region.parts + (1 << 16);
    markLiveBounds();
}

void Compiler::compileWork() {
    while (!work.empty()) {
        const Work next = work.back();
        work.pop_back();
        compileBlock(next);
        emitOutOfLineCode();
    }
}

void Compiler::markEntryPoints() {
    for (const BlockEntry& e : entries) {
        if (!e.labelEntry && e.op != region.entry) continue;
        if (const Version* v = find(e, canonical())) entryPoints.push_back({e.op, v->label});
    }
}

// Entered as NativeEntry: rdi the machine, rsi the place of the jumps left,
// rdx the entry point's code, which the prologue goes on at in the canonical
// state.
void Compiler::emitPrologue() {
    for (const auto& r : {x86::rbx, x86::rbp, x86::r12, x86::r13, x86::r14, x86::r15}) a.push(r);
    a.sub(x86::rsp, kFrameSize);
    a.mov(x86::rbx, x86::rdi);
    a.mov(x86::qword_ptr(x86::rsp, kJumpsLeftPlaceSlot), x86::rsi);
    a.mov(x86::rax, x86::qword_ptr(x86::rsi));
    a.mov(x86::qword_ptr(x86::rsp, kJumpsLeftSlot), x86::rax);
    for (int i = 0; i < 6; ++i) a.movzx(dword(kHomes[i]), stackCell(i));
    loadCells(allCells());
    a.jmp(x86::rdx);
}

void Compiler::emitEpilogue() {
    a.bind(epilogue);
    if (limited) {  // the jumps left, for the run that goes on
        a.mov(x86::rcx, x86::qword_ptr(x86::rsp, kJumpsLeftPlaceSlot));
        a.mov(x86::rdx, x86::qword_ptr(x86::rsp, kJumpsLeftSlot));
        a.mov(x86::qword_ptr(x86::rcx), x86::rdx);
    }
    a.add(x86::rsp, kFrameSize);
    for (const auto& r : {x86::r15, x86::r14, x86::r13, x86::r12, x86::rbp, x86::rbx}) a.pop(r);
    a.ret();
}

void Compiler::emitLabelTable() {
    // Per label, its entry's canonical version, or where the region does not
    // hold it a way out to the interpreter there, from the canonical state
    // the computed jump leaves.
    std::array<Label, 256> targets{};
    for (int label = 0; label < 256; ++label) {
        const uint32_t entry = program.labelEntry[label];
        if (entry == kNoLabel) continue;
        if (BlockEntry* e = entryAt(entry)) {
            targets[label] = canonicalLabel(*e);
            continue;
        }
        targets[label] = a.newLabel();
        a.bind(targets[label]);
        emitExit(canonical(), entry, kLeft);
    }
    a.align(asmjit::AlignMode::kData, 8);
    a.bind(labelTable);
    for (int label = 0; label < 256; ++label) {
        if (program.labelEntry[label] == kNoLabel)
            a.embedUInt64(0);
        else
            a.embedLabel(targets[label]);
    }
}

void Compiler::emitJumpTables() {
    for (const JumpTable& table : jumpTables) {
        a.align(asmjit::AlignMode::kData, 8);
        a.bind(table.label);
        for (const Label& target : table.targets) a.embedLabel(target);
    }
}

void Compiler::emitFunctionSlots() {
    for (const uint64_t function : {addressOf(&glue::writeNumber), addressOf(&glue::writeChar),
                                    addressOf(&glue::writeNewline), addressOf(&glue::writeNewlines),
                                    addressOf(&glue::writeBytes), addressOf(&glue::inputNumber),
                                    addressOf(&glue::serviceSignals)}) {
        functions.push_back({function, a.newLabel()});
        a.bind(functions.back().second);
        a.embedUInt64(function);
    }
}

void Compiler::emitOutOfLineCode() {
    for (const auto& body : outOfLineCode) body();
    outOfLineCode.clear();
}

bool Compiler::compile() {
    code.init(asmjit::Environment::host());
    code.setErrorHandler(&errors);
    if (logger != nullptr) code.setLogger(logger);
    code.attach(&a);
    entryPoint = a.newLabel();
    epilogue = a.newLabel();
    serviceSignals = a.newLabel();
    labelTable = a.newLabel();
    // What every block refers to comes first, so that no reference to it
    // waits for its label to be bound.
    comment("the addresses of the functions the code calls out to");
    emitFunctionSlots();
    comment("the end of the run: back to the caller");
    emitEpilogue();
    comment("the signals served, every caller-saved register kept");
    emitServiceSignals();
    comment("the entry: the six cells into their registers, then the entry point's code");
    a.bind(entryPoint);
    emitPrologue();
    markEntries();
    canonicalLabel(*entryAt(region.entry));  // the first block to compile
    compileWork();
    markEntryPoints();
    if (labelTableUsed) {
        comment("each label's entry, for the jumps whose label is computed");
        emitLabelTable();
    }
    if (!jumpTables.empty()) {
        comment("each label's entry after a computed jump, for its own table");
        emitJumpTables();
    }
    return !errors.failed;
}

const void* NativeProgram::entryPointAt(uint32_t op) const {
    const auto it = std::lower_bound(entryPoints.begin(), entryPoints.end(), op,
                                     [](const auto& e, uint32_t at) { return e.first < at; });
    return it != entryPoints.end() && it->first == op ? it->second : nullptr;
}

std::optional<NativeProgram> translateRegion(const DecodedProgram& program, std::string_view text,
                                             const Region& region, bool limited) {
    if (!executableMemoryAllowed()) return std::nullopt;
    // The signal checks reach the flag by a displacement from code placed
    // near it; where no memory near it is free, by its whole address.
    for (const bool flagInReach : {true, false}) {
        Compiler compiler{program, text, region, limited,
                          chooseMemoryCells(program, region, kMaxMemoryCellRegisters)};
        compiler.signalFlagInReach = flagInReach;
        // Memory that runs out while compiling leaves the program to the
        // interpreter, which needs less.
        try {
            if (!compiler.compile()) return std::nullopt;
        } catch (const CannotCompile&) {
            return std::nullopt;
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        std::optional<CodeMemory> memory = placeCode(
            compiler.code,
            flagInReach ? const_cast<const sig_atomic_t*>(&platform::gSignalsPending) : nullptr);
        if (!memory) continue;
        NativeProgram native{std::move(*memory), nullptr, {}};
        const auto address = [&](Label label) -> const void* {
            return static_cast<char*>(native.code.base) + compiler.code.labelOffsetFromBase(label);
        };
        native.entry =
            reinterpret_cast<NativeEntry>(const_cast<void*>(address(compiler.entryPoint)));
        for (const auto& [op, label] : compiler.entryPoints)
            native.entryPoints.push_back({op, address(label)});
        std::sort(native.entryPoints.begin(), native.entryPoints.end());
        return native;
    }
    return std::nullopt;
}

std::optional<std::string> listRegion(const DecodedProgram& program, std::string_view text,
                                      const Region& region,
                                      const std::function<std::string(uint32_t op)>& describeOp) {
    Compiler compiler{program, text, region, false,
                      chooseMemoryCells(program, region, kMaxMemoryCellRegisters)};
    asmjit::StringLogger logger;
    logger.setIndentation(asmjit::FormatIndentationGroup::kCode, 8);
    logger.setIndentation(asmjit::FormatIndentationGroup::kComment, 2);
    compiler.logger = &logger;
    compiler.describeOp = &describeOp;
    compiler.signalFlagInReach = true;  // as the code runs where it can
    try {
        if (!compiler.compile()) return std::nullopt;
    } catch (const CannotCompile&) {
        return std::nullopt;
    }
    return std::string(logger.data(), logger.content().size());
}

}  // namespace pellith::interpreter::native
