#include "interpreter/engine/native/compile.h"

#include <new>

#include "interpreter/engine/native/compiler.h"
#include "interpreter/engine/native/glue.h"
#include "platform/signals.h"

namespace pellith::interpreter::native {

void Compiler::markEntries() {
    entryOf.assign(program.ops.size(), 0);
    const auto mark = [&](uint32_t op) {
        if (entryOf[op] == 0) {
            entries.emplace_back();
            entryOf[op] = static_cast<uint32_t>(entries.size());
        }
    };
    mark(program.start);
    for (uint32_t entry : program.labelEntry)
        if (entry != kNoLabel) mark(entry);
    // The op after a jump is an entry too: the versions of a block that
    // go on past a jump not taken meet there again when their states
    // have become the same.
    uint64_t parts = 0;
    std::optional<uint32_t> lastComputedJump;  // one whose label is not its own field
    for (uint32_t i = 0; i < program.ops.size(); ++i) {
        const Op& op = program.ops[i];
        const bool knownTarget = indexRole(op.code) == IndexRole::Target;
        parts += basePartsOf(op.code).count;
        forEachPart(op, [&](const BasePart& part) {
            if (part.code == OpCode::Goto) {
                mark(part.index);
                if (part.index <= i) entryAt(part.index).closesLoop = true;
            }
            if (part.code == OpCode::Jump) {
                mark(i + 1);
                if (!knownTarget)
                    lastComputedJump = i;
                else if (op.index != kNoLabel && op.index <= i)
                    entryAt(op.index).closesLoop = true;
            }
        });
    }
    // A jump whose label is computed may come to any label's entry.
    for (uint32_t entry : program.labelEntry)
        if (entry != kNoLabel && lastComputedJump && entry <= *lastComputedJump)
            entryAt(entry).closesLoop = true;
    partsBudget = 2 * parts + (1 << 16);
}

void Compiler::emitPrologue() {
    for (const auto& r : {x86::rbx, x86::rbp, x86::r12, x86::r13, x86::r14, x86::r15}) a.push(r);
    a.sub(x86::rsp, kFrameSize);
    a.mov(x86::rbx, x86::rdi);
    a.mov(x86::qword_ptr(x86::rsp, kJumpsLeftSlot), x86::rsi);
    for (int i = 0; i < 6; ++i) a.movzx(dword(kHomes[i]), stackCell(i));
    loadCells(allCells());
}

void Compiler::emitEpilogue() {
    a.bind(epilogue);
    a.add(x86::rsp, kFrameSize);
    for (const auto& r : {x86::r15, x86::r14, x86::r13, x86::r12, x86::rbp, x86::rbx}) a.pop(r);
    a.ret();
}

void Compiler::emitLabelTable() {
    a.align(asmjit::AlignMode::kData, 8);
    a.bind(labelTable);
    for (uint32_t entry : program.labelEntry) {
        if (entry == kNoLabel)
            a.embedUInt64(0);
        else
            a.embedLabel(canonicalLabel(entry));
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
    for (const uint64_t function :
         {addressOf(&glue::writeNumber), addressOf(&glue::writeChar),
          addressOf(&glue::writeNewline), addressOf(&glue::writeBytes),
          addressOf(&glue::inputNumber), addressOf(&glue::serviceSignals)}) {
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
    markEntries();
    // What every block refers to comes first, so that no reference to it
    // waits for its label to be bound.
    comment("the addresses of the functions the code calls out to");
    emitFunctionSlots();
    comment("the end of the run: back to the caller");
    emitEpilogue();
    comment("the signals served, every caller-saved register kept");
    emitServiceSignals();
    comment("the entry: the six cells into their registers");
    a.bind(entryPoint);
    emitPrologue();
    canonicalLabel(entryOp);  // the first block to compile
    while (!work.empty()) {
        const Work next = work.back();
        work.pop_back();
        compileBlock(next);
        emitOutOfLineCode();
    }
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

std::optional<NativeProgram> compileProgram(const DecodedProgram& program, std::string_view text,
                                            bool limited, uint32_t from) {
    if (!executableMemoryAllowed()) return std::nullopt;
    // The signal checks reach the flag by a displacement from code placed
    // near it; where no memory near it is free, by its whole address.
    for (const bool flagInReach : {true, false}) {
        Compiler compiler{program, text, limited,
                          chooseMemoryCells(program, kMaxMemoryCellRegisters), from};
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
        NativeProgram native{std::move(*memory), nullptr};
        native.entry =
            reinterpret_cast<NativeEntry>(static_cast<char*>(native.code.base) +
                                          compiler.code.labelOffsetFromBase(compiler.entryPoint));
        return native;
    }
    return std::nullopt;
}

std::optional<std::string> listProgram(const DecodedProgram& program, std::string_view text,
                                       const std::function<std::string(uint32_t op)>& describeOp) {
    Compiler compiler{program, text, false, chooseMemoryCells(program, kMaxMemoryCellRegisters),
                      program.start};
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
