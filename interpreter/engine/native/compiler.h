#pragma once
// The compiler's own state, shared by its files: what it compiles, the
// assembler, the stack state where the code being emitted stands, the block
// entries with their versions. Its parts:
//   compile.cpp            the whole region: entries, prologue, tables, the result
//   compile_registers.cpp  which registers hold what; the cells in registers
//   compile_calls.cpp      the run's exits, calls out, signal checks, guards
//   compile_blocks.cpp     versions of block entries, edges between blocks
//   compile_ops.cpp        an op's parts in turn; constants, digits, input,
//                          output
//   compile_memory.cpp     fetches and stores, at constant and computed
//                          addresses
//   compile_operators.cpp  the two-operand commands
//   compile_idioms.cpp     the native forms of the op table's idioms
//   compile_jumps.cpp      "]" and the jumps to missing labels
//   compile_fills.cpp      the loops that fill cells with a constant
// Nothing outside interpreter/engine/native/ includes it.

#include <asmjit/x86.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter/engine/decode.h"
#include "interpreter/engine/machine.h"
#include "interpreter/engine/native/memory_cells.h"
#include "interpreter/engine/native/parts.h"
#include "interpreter/engine/native/registers.h"
#include "interpreter/engine/native/stack_state.h"
#include "interpreter/engine/region.h"

namespace pellith::interpreter::native {

namespace x86 = asmjit::x86;
using asmjit::Imm;
using asmjit::Label;
using CondCode = x86::CondCode;

// Per block entry, at most this many states besides the canonical one.
constexpr std::size_t kMaxVersions = 16;
// The most parts the rest of a block may have to be split on a comparison.
constexpr uint64_t kMostPartsSplit = 64;
// Computed jumps with tables of their own; the others go through the one
// table of every label's canonical entry. The versions of label entries made
// for the tables, in all; past them, a table's target moves the cells to the
// canonical entry.
constexpr std::size_t kMaxJumpTables = 64;
constexpr std::size_t kMaxTableVersions = 256;
// Compiling acts on a signal that has arrived every so many parts.
constexpr uint64_t kPartsBetweenSignalChecks = 1 << 16;

static_assert(offsetof(OperandStack, S5) == 5 * sizeof(uint16_t), "the cells one after the other");

inline x86::Gp dword(uint8_t r) {
    return x86::gpd(r);
}
inline x86::Gp word(uint8_t r) {
    return x86::gpw(r);
}
inline x86::Gp qword(uint8_t r) {
    return x86::gpq(r);
}
inline x86::Mem stackCell(int i) {
    return x86::word_ptr(x86::rbx, static_cast<int32_t>(offsetof(MachineState, stack) + 2 * i));
}
inline x86::Mem memoryCell(uint16_t address) {
    return x86::word_ptr(x86::rbx,
                         static_cast<int32_t>(offsetof(MachineState, memory) + 2 * address));
}
// The cell whose address a register holds (zero-extended, so always one of
// the 65,536), or the one `displacement` cells from it, which the caller
// knows to be one of them too.
inline x86::Mem memoryCellAt(uint8_t r, int32_t displacement = 0) {
    return x86::word_ptr(x86::rbx, qword(r), 1,
                         static_cast<int32_t>(offsetof(MachineState, memory)) + 2 * displacement);
}

// An address computed at run time: a register's value plus a displacement
// (from -65535 to 65535), modulo 65536.
struct ComputedAddress {
    uint8_t reg;
    int32_t displacement;
};

template <typename Function>
inline uint64_t addressOf(Function* f) {
    return reinterpret_cast<uint64_t>(f);
}

// AsmJit reports errors here; any makes the whole compile fail.
struct RecordError : asmjit::ErrorHandler {
    bool failed = false;
    void handleError(asmjit::Error, const char*, asmjit::BaseEmitter*) override { failed = true; }
};

// A state the compiler does not expect (more registers wanted than it has):
// the program is left to the interpreter.
struct CannotCompile {};

struct Version {
    StackState entry;
    Label label;
};

// The entry of one of the region's blocks, and its versions.
struct BlockEntry {
    uint32_t op = 0;     // the block's first op
    uint32_t block = 0;  // its index among the region's blocks
    std::vector<Version> versions;
    bool hasCanonical = false;
    bool labelEntry = false;  // a label's entry: taken jumps come here
    // A loop may close here: a taken jump or a Goto may come from an op at
    // or after it. Every loop passes one, so that the signal checks there
    // are all a loop needs (a way that only goes forward ends within the
    // program, and the decoder's CheckSignals break long ones).
    bool closesLoop = false;
};

// The entries a computed jump of its own goes to, by the label's byte.
struct JumpTable {
    Label label;
    std::array<Label, 256> targets;
};

struct Work {
    uint32_t block;  // the index of the block among the region's
    StackState state;
    Label label;
    // The op of the block the work begins at, where not its first: the rest
    // of a block split on a comparison (Compiler::flagsToSplitOn).
    std::optional<uint32_t> from{};
};

// A value handed to a call out: a stack value, or a constant of 64 bits.
struct Argument {
    Value value;
    uint64_t constant = 0;

    static Argument from(const Value& v) { return {v, v.constant}; }
    static Argument of(uint64_t c) { return {Value::of(0), c}; }
};

struct Compiler {
    const DecodedProgram& program;
    std::string_view text;
    const Region& region;  // the blocks compiled; every other op is left to the interpreter
    bool limited;
    MemoryCellChoice memoryCells;
    // The code is placed where a displacement reaches the signal flag.
    bool signalFlagInReach = false;
    RecordError errors{};
    asmjit::CodeHolder code{};
    x86::Assembler a{};

    StackState s{};                     // where the code being emitted stands
    bool reachable = false;             // false once an op does not go on to the next
    uint32_t blockEnd = 0;              // the op after the last of the block being compiled
    std::vector<BlockEntry> entries{};  // per block of the region
    std::vector<uint8_t> liveBounds{};  // per block of the region: markLiveBounds
    std::vector<Work> work{};
    std::optional<Work> fallInto{};  // the version the block just compiled goes on into
    bool splitting = false;          // compiling the copy a split made, which splits no more
    Label entryPoint{}, epilogue{}, labelTable{}, serviceSignals{};
    // Where the code may be entered from outside, and the versions there.
    std::vector<std::pair<uint32_t, Label>> entryPoints{};
    // The functions called out to, each read from its slot before the code:
    // one call instruction.
    std::vector<std::pair<uint64_t, Label>> functions{};
    std::vector<std::function<void()>> outOfLineCode{};
    bool labelTableUsed = false;
    std::vector<JumpTable> jumpTables{};
    std::size_t tableVersionsLeft = kMaxTableVersions;
    uint64_t partsCompiled = 0, partsBudget = 0;
    uint32_t partOp = 0;  // the op of the part being compiled, and its place in it
    int partIndex = 0;
    int partsToSkip = 0;  // the parts after it that its code did too
    // For a listing: AsmJit's logger takes every instruction, and each op's
    // code is preceded by the op's description as a comment.
    asmjit::Logger* logger = nullptr;
    const std::function<std::string(uint32_t op)>* describeOp = nullptr;
    void comment(const char* what) {
        if (logger != nullptr) a.commentf("; %s", what);
    }

    // ---- registers ----------------------------------------------------------
    bool isMemoryCellRegister(uint8_t r) const;
    // A register that holds no stack value and no cell, and is not `avoid`.
    uint8_t allocate(uint8_t avoid = kRax) const;
    // r <- v, for a constant or a register.
    void load(uint8_t r, const Value& v);
    bool owns(int k) const;
    // Cell k's value in a register that nothing else holds, to change in place.
    uint8_t own(int k);
    // The outcome of the last comparison into a register, for the cells that
    // hold it, before anything changes the flags.
    void settleFlags();
    // Only slot k holds the flags' outcome: an op may use it up, or turn it
    // into another, without making the truth value for the others.
    bool flagsOnlyIn(int k) const;
    // A cell register about to change: the stack cells that hold its value
    // keep it in a register of their own, which is not `avoid`.
    void copyOnWrite(uint8_t cellRegister, uint8_t avoid = kRax);
    uint8_t allCells() const { return static_cast<uint8_t>((1u << memoryCells.count) - 1); }
    StackState canonical() const { return canonicalState(allCells()); }
    // The cells of `mask` that are kept in registers, by bit.
    template <typename Each>
    void forEachCell(uint8_t mask, Each each) const {
        for (int j = 0; j < memoryCells.count; ++j)
            if ((mask >> j) & 1) each(j);
    }
    // Memory gets the cells whose registers it may differ from.
    void storeDirtyCells(const StackState& state);
    void loadCells(uint8_t mask);
    // Cell j in its register, loaded from memory if a call out left it there.
    void needCell(int j);
    // The cells whose registers a stack cell holds: calls out keep those.
    uint8_t aliasedCells(const StackState& state) const;

    // ---- code out of line -----------------------------------------------------
    // The label of body(), emitted after all the straight code, away from
    // it. The body keeps what it needs by value.
    template <typename Body>
    Label outOfLine(Body body) {
        const Label label = a.newLabel();
        outOfLineCode.push_back([this, label, body] {
            a.bind(label);
            body();
        });
        return label;
    }
    // Stores the cells of `state` into the machine and ends the run at `op`
    // (`how`: 0, kLimitReached when a jump limit ends it there, kLeft when
    // the run goes on in the interpreter at `op`).
    void emitExit(const StackState& state, uint32_t op, uint64_t how);
    // Calls `function` with the arguments in rdi and rsi, from `state`: the
    // dirty cells go to memory first; the stack values in caller-saved
    // registers (cell registers among them) are saved around the call. With
    // keepCells, every cell loaded before is loaded again after, and `state`
    // is as it was; else the cells not saved stay in memory until needed.
    void emitCallOut(StackState& state, uint64_t function, std::initializer_list<Argument> args,
                     bool keepCells = false);
    Label slotOf(uint64_t function) const {
        for (const auto& [address, label] : functions)
            if (address == function) return label;
        throw CannotCompile{};  // not reached: every function has its slot
    }
    // Every taken jump, and every CheckSignals, acts on a signal that has
    // arrived: one load and a branch on the straight path.
    //
    // The way out of line stores the dirty cells and calls the one routine
    // that keeps every caller-saved register around the service, so that it
    // costs each jump a few instructions only.
    void emitSignalCheck();
    // Called with the stack aligned as at any call out: seven pushes and the
    // return address keep it so.
    void emitServiceSignals();
    // A limited run ends before a jump when no jump is left.
    void emitLimitCheck(uint32_t op);

    // ---- blocks -------------------------------------------------------------
    // The entry of the region's block that begins at `op`; null outside the
    // region.
    BlockEntry* entryAt(uint32_t op) {
        const int b = region.blockAt(op);
        return b < 0 ? nullptr : &entries[b];
    }
    const Version* find(const BlockEntry& e, const StackState& state) const;
    bool mayAddVersion(const BlockEntry& e) const;
    Label addVersion(BlockEntry& e, const StackState& state, bool compileLater);
    Label canonicalLabel(BlockEntry& e);
    // The version of entry `e` for `state`: one compiled or to be compiled,
    // or a new one to compile later while the entry may have more; nothing
    // when it may not.
    std::optional<Label> versionFor(BlockEntry& e, const StackState& state);
    // The parallel move of the cells of s into their homes, and every cell
    // into its register.
    void emitMovesHome();
    // What a block entry is compiled for: no flags, no truths known, and
    // every loaded cell taken as dirty, which needs no code.
    void settleForEntry();
    // What is known of the cells that no way on from the block beginning at
    // `op` fetches before it stores them is of no use there: forgotten, so
    // that versions do not differ by it.
    void forgetDeadBounds(StackState& state, uint32_t op) const;
    // Per block of the region, the cells whose bounds a way from its entry
    // may use (liveBounds).
    void markLiveBounds();
    // Goes on at the op `op` from s: to the version of its block entry `e`
    // compiled for this state, a new one, or the canonical one; where `op`
    // lies outside the region (`e` null), the run goes on in the interpreter
    // there. The last code of its block (`last`) falls into a new version,
    // compiled right after it.
    void emitEdge(uint32_t op, BlockEntry* e, bool last = false);
    void emitEdge(uint32_t op) { emitEdge(op, entryAt(op)); }
    // Runs on from the op before into the op `op`, whose block entry is `e`
    // (null outside the region): true when a new version begins right here,
    // false when the code went elsewhere.
    bool runInto(uint32_t op, BlockEntry* e);
    // Every version of an entry where a loop may close begins by looking at
    // the signal flag, so that a jump's own code is a branch to it. (The
    // run loop looks at every taken jump; looking at fewer, or at one more
    // where the way comes without a jump, changes nothing the program can
    // see.)
    void beginVersion(Label label, const BlockEntry& e);
    // The region's blocks from `b` on (from its op `from`, where given), each
    // running into the next, until the code goes elsewhere.
    void compileBlocksFrom(uint32_t b, std::optional<uint32_t> from);
    // A comparison's outcome that the rest of block `b` from op `i` is split
    // on: where the rest is short and ends in a computed jump, or in a jump
    // whose condition is all it makes, the outcome is a branch to a copy of
    // the rest that knows it false, and the code after it goes on knowing it
    // true. The processor then learns the outcome
    // early, from the branch, rather than late from the computed jump's
    // target that it goes into ("X@#32767> #1& S@+ #100+@ #97+ ]" steps a
    // state machine on a bit); and an outcome anded with another's is a
    // branch on each, as "&&" is ("J@#0> J@#99+@ V@> & ^ e]").
    std::optional<Value> flagsToSplitOn(uint32_t b, uint32_t i) const;
    void compileBlock(const Work& w);

    // ---- ops ------------------------------------------------------------------
    void compileOp(uint32_t i);
    // The part `ahead` places after the one being compiled, if the block goes
    // on to it.
    std::optional<BasePart> partAhead(int ahead) const;
    // The parts after this one (and those it does too) store the result
    // into the cell at `address` ("A!"), maybe after operators with
    // constants ("#74+A!"), each of which may change it in place: nothing in
    // between looks at the cell.
    bool storedNextInto(uint16_t address) const;
    // Slot k holds a cell's register that nothing else holds and the result
    // of this op goes back into that cell: the op may change the register in
    // place ("A@#1+A!" is one add).
    bool updatesItsCell(int k) const;
    // The register an op's result goes into, in place of the operand in slot
    // `k` where it may, and `other` the operand it works with.
    uint8_t resultRegister(int k, bool commutative, Value& other);
    // The register of a kept cell that the result is stored into next, where
    // no stack value needs what it holds ("#128*T!", "@S!"): the result
    // goes there.
    std::optional<uint8_t> cellStoredNext() const;
    // The register a new value goes into: that cell's, or a free one.
    uint8_t resultTarget();
    void compilePart(const BasePart& part, uint32_t op);
    void compileExtend(uint16_t multiplier, uint16_t addend);
    void compileInput();
    void compileInvert();
    void compileWrite(uint64_t function);

    // ---- memory -----------------------------------------------------------------
    void compileFetch();
    void storeValue(const x86::Mem& cell, const Value& v);
    void compileStore();
    // What is known of the value `value` that the op's store part puts into
    // kept cell j.
    struct Bounds {
        uint16_t below = 0, atLeast = 0;
    };
    Bounds boundsOfStored(int j, const Value& value) const;
    // The fetch or store at `at`, whose register the stack no longer holds
    // as the address: S0 is the fetch's result or the store's address.
    void compileFetchAt(ComputedAddress at);
    // The register a fetch from the address in `address` loads into.
    uint8_t fetchRegister(uint8_t address);
    void compileStoreAt(ComputedAddress at);
    // A sum of a register and a constant that the next part fetches from or
    // stores at, or jumps to as a label: the two compiled as one access.
    // False, with nothing done, when the sum is not such an address.
    bool compileAddressedAccess(OpCode op);
    // Whether `at` needs a guard against the cells of `mask`, and the guard:
    // jumps to cold code unless the address does not wrap around and is
    // none of those cells' (as far as a range or two of the register's
    // values can tell).
    bool needsGuard(ComputedAddress at, uint8_t mask) const;
    void emitAddressGuard(ComputedAddress at, uint8_t mask, Label slow);
    // What the guard keeps `at` from: the register's values from `bottom` to
    // `top` (a kept cell's within what is known of it), those among them
    // whose address does not wrap around (first to last), and among those
    // the ones that may reach a cell of the mask (lo to hi; none where
    // lo > hi).
    struct AddressRange {
        int32_t bottom, top, first, last, lo, hi;
    };
    AddressRange rangeOf(ComputedAddress at, uint8_t mask) const;

    // ---- operators ------------------------------------------------------------
    // The result when one operand decides it with no code: x+0, x*1, x&0...
    static bool identity(OpCode op, const Value& left, const Value& right, Value& result);
    void compileOperator(OpCode op);
    Value compileCompare(OpCode op);
    // A comparison's outcome in the flags anded or ored with a truth value:
    // the result in the flags ("J@#0> J@#99+@ V@> & e]" tests and branches).
    bool compileFlagsWithTruth(OpCode op, Value& result);
    // The outcome anded with a single bit: the bit where it holds, from
    // setcc ("X@#32767> #1&"); with a sum or difference next, the outcome
    // taken into it (the two parts done).
    bool compileFlagsAndBit(OpCode op, Value& result);
    Value compileArithmetic(OpCode op);
    // x - truth(c) is x plus c's flag, x + truth(c) is x minus it: the
    // comparison in the flags is added or taken away with no truth value
    // made ("L@ X@#9< - L!" counts).
    Value compileAddFlag(OpCode op);
    // The rounded quotient of S1 by S0 into eax.
    void compileDivide();
    // After div: edx <- 2r + (q & 1), the remainder's weight against d.
    void emitRoundQuotient();

    // ---- idioms ---------------------------------------------------------------
    // The native form of the op table's idiom, at its part after its
    // operands, which S1 and S0 hold: its result, and the stack moves of the
    // parts it stands for. False, with nothing done, when the operands are
    // not as it needs them.
    bool compileIdiomForm(const Idiom& idiom);

    // ---- jumps ------------------------------------------------------------------
    // "]": S0 the label, S1 the condition.
    void compileJump(uint32_t op);
    // What the jump's condition tells of a kept cell where it holds, or
    // where it does not.
    void learnFrom(const Value& condition, bool holds);
    // The jump taken, from s; with a condition, only when it holds (and the
    // code after goes on where it does not).
    void compileTakenJump(uint32_t op, std::optional<CondCode> condition);
    // The jump taken to the label in the low byte of `label`, from s with
    // the label on top: through a table of its own while there may be more,
    // else through the one table.
    void compileComputedJump(uint32_t op, ComputedAddress label);
    bool mayMakeJumpTable() const;
    // The computed jumps' table of every label's entry: its canonical version
    // where it lies in the region, else a way out to the interpreter at it.
    void requireLabelTable();

    // ---- fills ----------------------------------------------------------------
    // A block that is a whole loop storing the constant `value` at kept cell
    // A's value plus `displacement`, A counted up by 1 while below `end`.
    struct Fill {
        int cell;
        uint16_t value, displacement, end;
    };
    std::optional<Fill> fillLoopAt(uint32_t b) const;
    // The stack after `rounds` rounds of the fill loop of block `b` from
    // `from`; nothing where it holds what the rounds fetched or computed.
    std::optional<StackState> stackAfterRounds(uint32_t b, int rounds,
                                               const StackState& from) const;
    // At the loop's entry, with the rounds left that make the stack the same
    // whatever it was and more, and no kept cell among those they store
    // into, all the rounds but the last at once.
    void compileFill(uint32_t b, const Fill& fill);

    // ---- the whole ------------------------------------------------------------
    // The entries of the region's blocks.
    void markEntries();
    // Compiles the versions waiting to be compiled, and what they lead to.
    void compileWork();
    // Where the code may be entered from outside: the canonical versions of
    // the region's entry and of the labels' entries that have one (all of
    // them where the region has a computed jump).
    void markEntryPoints();
    void emitPrologue();
    void emitEpilogue();
    void emitLabelTable();
    void emitJumpTables();
    // The addresses of every function called out to, each read by its calls.
    void emitFunctionSlots();
    // The straight code's ways out of line, after the block they belong to.
    void emitOutOfLineCode();
    bool compile();
};

}  // namespace pellith::interpreter::native
