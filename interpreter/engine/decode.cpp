// The decoder. What it makes holds these, and every change must keep them:
//
// - Every op boundary is an exact machine state: the stack, memory, Pc and
//   flags are what the byte rules leave after the bytes of the ops before it.
//   An op does what its bytes do, in their order, and nothing is moved from
//   one op into another. So the run may start at, jump to or end at any op.
// - No op spans a label's entry (the byte after its label byte): a chain
//   that reaches an entry emits what it has pending first, so the entry
//   begins an op that a jump can go on at.
// - A chain joins another only where it has nothing pending, at an op decoded
//   before (a Goto, which points back). Going forward op by op, a run without
//   a jump goes back only at a Goto, once per chain at the most.
// - Every op that can end the run (its row says so) carries its ending, the
//   Pc and flags the run leaves there.
// - Every op with a target is patched at the end, from its label, once all
//   the labels' chains are decoded.
// - Fusions and idioms come from the op table only: a fused op's fields are
//   its parts' fields in order, its index its second part's; an idiom's
//   fields are the constants its row names. Of the ways to cover a stretch of
//   commands with the table's ops, the decoder takes one with the fewest (and
//   of those, one with the most commands in idioms). The tests make every op of the table from the
//   text of its parts and put those texts into the random programs held to the byte rules, so a new
//   fusion is tested as it is added.
// - A CheckSignals comes between two ops after every so much work, and a
//   string is written in pieces, so that a run without a jump acts on a
//   signal in time; the decoder itself looks at the signal flag as it goes.
// - The code is compact: a run of more than six pushes is one PushSix (the
//   last six are all that is left of them), a run of ";" one Newlines, and
//   every op takes the bytes its row needs and no more.
// - Decoding is linear in the text's length: chains that meet with both
//   flags off join where they meet (each chain has nothing pending at every
//   place where chains can meet), chains that meet in a string in a comment
//   join at its first byte, and no long stretch of comment is scanned twice.

#include "interpreter/engine/decode.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>

#include "platform/signals.h"

namespace pellith::interpreter {
namespace {

enum Flags : uint8_t { kString = 1, kComment = 2 };

// A long decode looks at the signal flag (one load) every so many steps of its
// loops and every so many bytes of a scan, so that a signal that has arrived
// is acted on within a few milliseconds however long the text.
constexpr uint32_t kStepsBetweenSignalChecks = 1 << 16;
constexpr uint64_t kScanPiece = 1 << 20;

// The run, too, looks at the flag only at a taken jump or where the decoder
// puts a CheckSignals: between two ops, after every kWorkBetweenSignalChecks
// of work. An op is one unit of work; a string is written in pieces of at
// most kStringPiece bytes, each one unit per kStringBytesPerWork bytes, and a
// run of line ends one unit per line end, at most kMostNewlines of them. A path
// through the ops without a jump goes forward but at a Goto, which goes back
// to a chain decoded before; so it meets a check within that much work per
// chain, a few milliseconds at the most.
constexpr uint32_t kWorkBetweenSignalChecks = 1 << 13;
constexpr uint64_t kStringPiece = 1 << 15;  // the field `length` holds it
constexpr uint64_t kStringBytesPerWork = 16;
constexpr uint16_t kMostNewlines = 1 << 12;

void actOnSignals() {
    if (platform::signalsPending()) platform::serviceSignals();
}

// Where chains may meet with both flags off. A chain in code goes on to the
// next byte, so two chains come together at a position only where one of them
// arrives otherwise: two bytes after a "[" (past its label byte), or right
// after a ")" or a double quote that ends a comment or a string. Those are
// the meeting places; every label's entry is one. A chain empties its window
// at each, so that what it decodes from there is one op boundary another
// chain may join, and no op spans an entry.
//
// Each meeting place has a slot: 0 while no chain has passed it, then 1 + the
// op that carries on from there with both flags off. A slot is found by the
// byte that makes the place (the "[", or the ")" or quote), counting the bytes
// of those three kinds before it: a count per block of the text, then the
// bytes of the block. So the table costs a few bytes per such byte rather
// than per byte of the text. Kept only when there are labels, that is more
// than one chain; the slots come zeroed from calloc.
struct JoinTable {
    static constexpr uint64_t kBlock = 64;
    std::string_view text;
    std::vector<uint64_t> before;  // per block: the marking bytes before it
    std::unique_ptr<uint32_t[], void (*)(void*)> slots{nullptr, &std::free};

    static bool marks(char c) { return c == '[' || c == ')' || c == '"'; }
    // The marking bytes among 8, counted 8 at a time: a byte equal to c
    // becomes 0 in word ^ c, and a byte is 0 when adding 0x7F to its low
    // seven bits sets no high bit and its own high bit is clear. The three
    // kinds of byte are distinct, so no byte is counted twice.
    static int marksInWord(const char* bytes) {
        constexpr uint64_t kOnes = 0x0101010101010101, kLow = 0x7F7F7F7F7F7F7F7F;
        uint64_t word;
        std::memcpy(&word, bytes, 8);
        uint64_t zeros = 0;
        for (const char c : {'[', ')', '"'}) {
            const uint64_t x = word ^ (kOnes * static_cast<uint8_t>(c));
            zeros |= ~(((x & kLow) + kLow) | x | kLow);
        }
        // One bit per byte, summed by a multiply (a popcount may be a call).
        return static_cast<int>(((zeros >> 7) * kOnes) >> 56);
    }

    bool kept() const { return slots != nullptr; }
    void keep(std::string_view t) {
        text = t;
        before.resize(text.size() / kBlock + 1);
        uint64_t count = 0;
        for (uint64_t b = 0; b < before.size(); ++b) {
            if (b % (kScanPiece / kBlock) == 0) actOnSignals();
            before[b] = count;
            const std::string_view block = text.substr(b * kBlock, kBlock);
            if (block.size() < kBlock) {
                for (const char c : block) count += marks(c);
                continue;
            }
            for (uint64_t i = 0; i < kBlock; i += 8) count += marksInWord(block.data() + i);
        }
        slots.reset(static_cast<uint32_t*>(std::calloc(count + 1, sizeof(uint32_t))));
        if (!slots) throw std::bad_alloc();
    }
    // The 0-based offset of the byte that makes the 1-based position `pos` a
    // meeting place, or -1 when it is none.
    int64_t markOf(uint64_t pos) const {
        if (pos >= 3 && text[pos - 3] == '[') return static_cast<int64_t>(pos - 3);
        if (pos >= 2 && (text[pos - 2] == ')' || text[pos - 2] == '"'))
            return static_cast<int64_t>(pos - 2);
        return -1;
    }
    uint32_t& slot(uint64_t mark) {
        uint64_t n = before[mark / kBlock];
        for (uint64_t at = mark - mark % kBlock; at < mark; ++at) n += marks(text[at]);
        return slots[n];
    }
};

// Per byte, the op of the command it is (code kOpCodeCount: no command), from
// the command table and the ranges of digits and letters.
constexpr auto kCommandOps = [] {
    std::array<Op, 256> table{};
    for (Op& op : table) op.code = static_cast<OpCode>(kOpCodeCount);
    for (int d = 0; d <= 9; ++d)
        table['0' + d] = {.code = OpCode::Extend, .fields = {10, static_cast<uint16_t>(d)}};
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = {.code = OpCode::PushConst, .fields = {static_cast<uint16_t>(i)}};
        table['a' + i] = {.code = OpCode::PushConst, .fields = {static_cast<uint16_t>('a' + i)}};
    }
    // A byte given two commands stops the build here.
    const auto add = [&table](uint8_t b, OpCode code) {
        if (table[b].code != static_cast<OpCode>(kOpCodeCount)) throw "a byte with two commands";
        table[b] = {.code = code};
    };
#define PELLITH_COMMAND_OP(byte, op) add(static_cast<uint8_t>(byte), OpCode::op);
    PELLITH_COMMANDS(PELLITH_COMMAND_OP)
#undef PELLITH_COMMAND_OP
    return table;
}();

// The op of one command byte, or false for a byte that is no command.
bool commandOp(uint8_t b, Op& op) {
    op = kCommandOps[b];
    return op.code != static_cast<OpCode>(kOpCodeCount);
}

// Per pair of ops, the fused op they make (kOpCodeCount: none), from the
// op table's rows made of two.
constexpr auto kFusions = [] {
    std::array<std::array<uint8_t, kOpCodeCount>, kOpCodeCount> table{};
    for (auto& row : table) row.fill(kOpCodeCount);
    for (int f = 0; f < kOpCodeCount; ++f) {
        const OpInfo& info = kOpInfo[f];
        if (info.madeOfTwo()) table[static_cast<int>(info.first)][static_cast<int>(info.then)] = f;
    }
    return table;
}();

// Per pair of ops, the idiom whose base ops they are, one after the other
// (its place in kIdioms; kNoIdiom: none). Whether the idiom is made depends
// on their fields (idiomFields).
constexpr uint8_t kNoIdiom = 0xFF;
constexpr bool partsAre(const Parts& parts, const Idiom& idiom, int from) {
    if (from + parts.count > idiom.count) return false;
    for (int k = 0; k < parts.count; ++k)
        if (parts.ops[k] != idiom.parts[from + k].code) return false;
    return true;
}
constexpr auto kIdiomPairs = [] {
    std::array<std::array<uint8_t, kOpCodeCount>, kOpCodeCount> table{};
    for (auto& row : table) row.fill(kNoIdiom);
    for (int i = 0; i < kIdiomCount; ++i)
        for (int a = 0; a < kOpCodeCount; ++a) {
            const int split = kParts[a].count;
            if (split >= kIdioms[i].count || !partsAre(kParts[a], kIdioms[i], 0)) continue;
            for (int b = 0; b < kOpCodeCount; ++b)
                if (split + kParts[b].count == kIdioms[i].count &&
                    partsAre(kParts[b], kIdioms[i], split))
                    table[a][b] = static_cast<uint8_t>(i);
        }
    return table;
}();

// Per op, the lengths in units (bit n - 1 for n) of the second parts of the
// fused ops and idioms that begin with it: 0 when none does.
constexpr auto kSecondLengths = [] {
    std::array<uint32_t, kOpCodeCount> table{};
    for (int a = 0; a < kOpCodeCount; ++a)
        for (int b = 0; b < kOpCodeCount; ++b)
            if (kFusions[a][b] != kOpCodeCount || kIdiomPairs[a][b] != kNoIdiom)
                table[a] |= uint32_t{1} << (kParts[b].count - 1);
    return table;
}();

// The fields of idiom i made of the ops a and b, into `fields`: false when
// their constants do not fit it (a field named twice with two values, or
// what the idiom's row asks of its fields).
bool idiomFields(int i, const Op& a, const Op& b, std::array<uint16_t, kMaxFields>& fields) {
    const Idiom& idiom = kIdioms[i];
    std::array<bool, kMaxFields> known{};
    const auto take = [&](const Op& op, int from) {
        const Parts& parts = kParts[static_cast<int>(op.code)];
        for (int k = 0; k < parts.count; ++k) {
            const int f = idiom.parts[from + k].field;
            if (f < 0) continue;
            const uint16_t value = op.fields[parts.firstField[k]];
            if (known[f] && fields[f] != value) return false;
            fields[f] = value;
            known[f] = true;
        }
        return true;
    };
    return take(a, 0) && take(b, kParts[static_cast<int>(a.code)].count) &&
           idiom.holds(fields.data());
}

bool isJumpTo(OpCode c) {
    return indexRole(c) == IndexRole::Target;
}

// The label value a JumpTo of any family pushes.
uint16_t jumpLabel(const Op& op) {
    return op.fields[labelField(op.code)];
}

// A command byte's op, the digits after it folded in, with the positions of
// the first and the last byte it stands for.
struct Command {
    Op op{};
    uint64_t first = 0, last = 0;
};

struct Decoder {
    std::string_view text;
    std::array<uint64_t, 256> labels;
    DecodedProgram& out;
    bool keepPositions;
    JoinTable joinAt{};
    // The same for a string within a comment, recorded at its first byte. A
    // chain that comes upon a "(" while running code inside another chain's
    // comment is in step with it from there, and the first place either has
    // recorded is the comment's end (in joinAt) or a string in the comment
    // (here). Chains reach the other states with a flag on together only when
    // they were in step already.
    std::unordered_map<uint64_t, uint32_t> stringInCommentJoin{};
    std::vector<uint32_t> jumps{};  // ops whose jump targets are known at the end
    // The long stretches of comment already scanned: per end (as
    // findCommentEnd gives it), the first position scanned from. Chains that
    // enter one comment at different places, such as labels inside a long
    // comment that each open a comment, end it at the same byte; so no chain
    // scans a long stretch another one has scanned, and decoding stays linear
    // in the text's length whatever its labels.
    static constexpr uint64_t kLongScan = 64;
    std::map<uint64_t, uint64_t> commentScans{};

    // The commands not yet emitted: the decoder covers them with the fewest
    // ops the table has for them, which a greedy pairing from the left can
    // miss ("K!N@#1+N!" is "K!" and "N@#1+N!", not "K!N@", "#1+" and "N!").
    // made and split hold, per command and length, the op a stretch makes and
    // where it splits into the op's two parts.
    static constexpr int kWindow = 64;
    std::array<Command, kWindow> window{};
    int pending = 0;  // commands in the window
    std::array<std::array<uint8_t, kMaxPartCount>, kWindow> made{}, split{};
    std::array<uint32_t, kWindow> found{};
    uint64_t workSinceSignalCheck = 0;

    uint32_t nextOp() const { return out.end(); }

    // Appends the op to the code, with `pc` and `flags` as its ending where
    // the run can end at it.
    void append(const Op& op, uint64_t pc, uint8_t flags) {
        const OpCode c = op.code;
        const uint64_t at = out.code.size();
        if (at + encoding::sizeOf(c) > UINT32_MAX) throw std::bad_alloc();  // no offset for it
        out.code.resize(at + encoding::sizeOf(c));
        uint8_t* const p = out.code.data() + at;
        p[0] = static_cast<uint8_t>(c);
        std::memcpy(p + encoding::kFieldsAt, op.fields.data(), 2 * fieldCount(c));
        if (indexRole(c) != IndexRole::None)
            std::memcpy(p + encoding::indexAt(c), &op.index, encoding::kIndexBytes);
        if (canEnd(c)) {
            const uint32_t pc32 = static_cast<uint32_t>(pc);  // the text's length is bounded
            std::memcpy(p + encoding::endingAt(c), &pc32, sizeof pc32);
            p[encoding::endingAt(c) + sizeof pc32] =
                ((flags & kString) != 0 ? encoding::kStringMode : 0) |
                ((flags & kComment) != 0 ? encoding::kCommentMode : 0);
        }
    }

    // `last` is the Pc the run leaves when it ends at this op.
    void emit(const Op& op, uint64_t first, uint64_t last, uint8_t flags) {
        workSinceSignalCheck +=
            op.code == OpCode::WriteString
                ? 1 + op.fields[layout::WriteString::length] / kStringBytesPerWork
            : op.code == OpCode::Newlines ? op.fields[layout::Newlines::count]
                                          : 1;
        if (workSinceSignalCheck >= kWorkBetweenSignalChecks) {
            workSinceSignalCheck = 0;
            if (keepPositions) out.positions.push_back({nextOp(), {first, first}});
            append({.code = OpCode::CheckSignals}, first, flags);
        }
        if (keepPositions) out.positions.push_back({nextOp(), {first, last}});
        if (isJumpTo(op.code)) jumps.push_back(nextOp());
        append(op, last, flags);
    }

    // Folds the digit command `next` into the command before it: digits after a
    // value extend it.
    static bool foldDigit(Op& p, const Op& next) {
        using Push = layout::PushConst;
        using Digits = layout::Extend;
        if (next.code != OpCode::Extend) return false;
        if (p.code == OpCode::PushConst) {
            uint16_t& value = p.fields[Push::constant];
            value = static_cast<uint16_t>(uint32_t{value} * next.fields[Digits::multiplier] +
                                          next.fields[Digits::addend]);
            return true;
        }
        if (p.code == OpCode::Extend) {
            uint16_t& multiplier = p.fields[Digits::multiplier];
            uint16_t& addend = p.fields[Digits::addend];
            multiplier =
                static_cast<uint16_t>(uint32_t{multiplier} * next.fields[Digits::multiplier]);
            addend = static_cast<uint16_t>(uint32_t{addend} * next.fields[Digits::multiplier] +
                                           next.fields[Digits::addend]);
            return true;
        }
        return false;
    }

    // The op that commands [i, i + n) make, found by the table: made[i][n - 1].
    OpCode madeOf(int i, int n) const { return static_cast<OpCode>(made[i][n - 1]); }

    // Works out, for every stretch of the window of at most kMaxPartCount
    // commands, the one op it makes, if any: a fused op's parts are ops of the
    // stretches it splits into, the first at its start. From the last command
    // back, so that what follows a command is known when it is reached; found[i]
    // has the bit n - 1 set when commands [i, i + n) make an op. A JumpTo whose
    // label no "[" defines is JumpToMissing, which goes into no fused op.
    void findOps(int count) {
        for (int i = count - 1; i >= 0; --i) {
            made[i][0] = static_cast<uint8_t>(window[i].op.code);
            const int longest = std::min(kMaxPartCount, count - i);
            // Each stretch from i that makes an op is tried as a first part,
            // the shorter ones first (what they find is longer), with each
            // stretch after it as the second.
            uint32_t lengths = 1, tried = 0;
            while (const uint32_t untried = lengths & ~tried) {
                const int k = std::countr_zero(untried) + 1;
                tried |= uint32_t{1} << (k - 1);
                const uint8_t a = made[i][k - 1];
                if (k >= longest) continue;
                const uint32_t fits = (uint32_t{1} << (longest - k)) - 1;
                for (uint32_t seconds = found[i + k] & fits & kSecondLengths[a]; seconds != 0;
                     seconds &= seconds - 1) {
                    const int m = std::countr_zero(seconds) + 1, n = k + m;
                    if ((lengths >> (n - 1) & 1) != 0) continue;
                    const uint8_t b = made[i + k][m - 1];
                    uint8_t f = kFusions[a][b];
                    std::array<uint16_t, kMaxFields> fields{};
                    if (f == kOpCodeCount && kIdiomPairs[a][b] != kNoIdiom &&
                        idiomFields(kIdiomPairs[a][b], build(i, k), build(i + k, m), fields))
                        f = static_cast<uint8_t>(kIdioms[kIdiomPairs[a][b]].op);
                    if (f == kOpCodeCount) continue;
                    if (OpCode(f) == OpCode::JumpTo &&
                        labels[window[i].op.fields[layout::PushConst::constant] & 0xFF] == 0)
                        f = static_cast<uint8_t>(OpCode::JumpToMissing);
                    made[i][n - 1] = f;
                    split[i][n - 1] = static_cast<uint8_t>(k);
                    lengths |= uint32_t{1} << (n - 1);
                }
            }
            found[i] = lengths;
        }
    }

    // The op of commands [i, i + n): a fused op's fields are its first part's,
    // then its second's, its index the second's; an idiom's are the
    // constants its row names.
    Op build(int i, int n) const {
        if (n == 1) return window[i].op;
        const int k = split[i][n - 1];
        Op op = build(i, k);
        const Op then = build(i + k, n - k);
        const int fields = fieldCount(op.code);
        const OpCode code = madeOf(i, n);
        if (opInfo(code).kind == OpKind::Idiom) {
            std::array<uint16_t, kMaxFields> idiomValues{};
            idiomFields(kIdiomPairs[static_cast<int>(op.code)][static_cast<int>(then.code)], op,
                        then, idiomValues);
            return {.code = code, .fields = idiomValues};
        }
        op.code = code;
        for (int f = 0; f < fieldCount(then.code); ++f) op.fields[fields + f] = then.fields[f];
        op.index = then.index;
        return op;
    }

    // Emits the window's first `keep` commands or more as the fewest ops that
    // cover the whole window (of those, the ones with the most base ops in
    // idioms, which the native tier compiles best; then the longer op at the
    // end), ending at the first op boundary at or after `keep`; the commands
    // left move to the front.
    void emitWindow(int keep) {
        const int count = pending;
        if (count == 0) return;
        findOps(count);
        // fewest[end]: the fewest ops that cover commands [0, end), idioms[end]
        // the base ops in idioms among them, the last of them length[end]
        // commands long; the first way found, from the earliest start, is
        // kept.
        std::array<int, kWindow + 1> fewest, idioms, length;
        fewest[0] = 0;
        idioms[0] = 0;
        for (int end = 1; end <= count; ++end) fewest[end] = INT_MAX;
        for (int i = 0; i < count; ++i)
            for (uint32_t lengths = found[i]; lengths != 0; lengths &= lengths - 1) {
                const int n = std::countr_zero(lengths) + 1;
                const int inIdioms = idioms[i] + kIdiomPartCounts[made[i][n - 1]];
                if (fewest[i] + 1 < fewest[i + n] ||
                    (fewest[i] + 1 == fewest[i + n] && inIdioms > idioms[i + n])) {
                    fewest[i + n] = fewest[i] + 1;
                    idioms[i + n] = inIdioms;
                    length[i + n] = n;
                }
            }
        std::array<int, kWindow> starts;
        int ops = 0;
        for (int end = count; end > 0; end -= length[end]) starts[ops++] = end - length[end];
        int done = 0;
        while (ops > 0 && done < keep) {
            const int i = starts[--ops], n = (ops > 0 ? starts[ops - 1] : count) - i;
            emit(build(i, n), window[i].first, window[i + n - 1].last, 0);
            done = i + n;
        }
        std::copy(window.begin() + done, window.begin() + count, window.begin());
        pending = count - done;
    }

    // Emits every op still pending.
    void flush() {
        takeLastPushIntoPushSix();
        emitWindow(pending);
    }

    bool pushAt(int i) const { return i >= 0 && window[i].op.code == OpCode::PushConst; }

    // The window's last push is final (no digit can follow it now): after a
    // PushSix it goes into it, the first of the six going; six pushes in a
    // row become one PushSix. The last push stays on its own until then, so
    // that it may still begin a fused op with the commands after it ("A@").
    void takeLastPushIntoPushSix() {
        using Six = layout::PushSix;
        const int last = pending - 1;
        if (pushAt(last) && last >= 1 && window[last - 1].op.code == OpCode::PushSix) {
            Command& six = window[last - 1];
            std::copy(six.op.fields.begin() + Six::second, six.op.fields.begin() + Six::sixth + 1,
                      six.op.fields.begin() + Six::first);
            six.op.fields[Six::sixth] = window[last].op.fields[layout::PushConst::constant];
            six.last = window[last].last;
            --pending;
            return;
        }
        for (int k = 0; k < 6; ++k)
            if (!pushAt(last - k)) return;
        Op six{.code = OpCode::PushSix};
        for (int k = 0; k < 6; ++k)
            six.fields[k] = window[last - 5 + k].op.fields[layout::PushConst::constant];
        window[last - 5] = {six, window[last - 5].first, window[last].last};
        pending -= 5;
    }

    // The command byte at pos, with both flags off.
    void addCommand(const Op& op, uint64_t pos) {
        if (pending > 0 && foldDigit(window[pending - 1].op, op)) {
            window[pending - 1].last = pos;
            return;
        }
        if (op.code == OpCode::PushConst) takeLastPushIntoPushSix();
        // ";" after ";": one op for the run. No fused op has a line end.
        if (Command* run = pending > 0 ? &window[pending - 1] : nullptr;
            run != nullptr && op.code == OpCode::Newline &&
            (run->op.code == OpCode::Newline ||
             (run->op.code == OpCode::Newlines &&
              run->op.fields[layout::Newlines::count] < kMostNewlines))) {
            const uint16_t count =
                run->op.code == OpCode::Newline ? 1 : run->op.fields[layout::Newlines::count];
            run->op = {.code = OpCode::Newlines, .fields = {static_cast<uint16_t>(count + 1)}};
            run->last = pos;
            return;
        }
        // A full window gives up all but the stretch a last op could still
        // grow from.
        if (pending == kWindow) emitWindow(kWindow - kMaxPartCount);
        window[pending++] = {op, pos, pos};
    }

    // Entering a state with a flag on. False when a chain has been there before
    // (this chain then joins it).
    bool enterMode(uint64_t pos, uint8_t flags) {
        flush();
        if (!joinAt.kept() || flags != (kString | kComment)) return true;
        auto [it, added] = stringInCommentJoin.try_emplace(pos, nextOp());
        if (!added) emit({.code = OpCode::Goto, .index = it->second}, pos, pos, flags);
        return added;
    }

    // Position of the next byte equal to c at or after pos (1-based), or L + 1.
    uint64_t findByte(uint64_t pos, char c) {
        const uint64_t from = pos, L = text.size();
        for (;;) {
            const uint64_t piece = std::min(kScanPiece, L + 1 - pos);
            const void* hit = std::memchr(text.data() + (pos - 1), c, piece);
            if (hit != nullptr) {
                pos = static_cast<uint64_t>(static_cast<const char*>(hit) - text.data()) + 1;
                break;
            }
            pos += piece;
            if (pos > L) break;
            actOnSignals();
        }
        out.bytesExamined += pos - from + 1;
        return pos;
    }

    // Position of the next double quote or ")" at or after pos and before
    // limit, or limit.
    uint64_t findQuoteOrClose(uint64_t pos, uint64_t limit) {
        const uint64_t from = pos;
        for (;;) {
            const uint64_t pieceEnd = std::min(limit, pos + kScanPiece);
            while (pos < pieceEnd && text[pos - 1] != '"' && text[pos - 1] != ')') ++pos;
            if (pos < pieceEnd || pos == limit) break;
            actOnSignals();
        }
        out.bytesExamined += pos - from + 1;
        return pos;
    }

    // Where the comment that goes on at pos ends: the position of its ")" or
    // of a double quote that opens a string in it, or L + 1.
    uint64_t findCommentEnd(uint64_t pos) {
        const uint64_t L = text.size();
        if (!joinAt.kept()) return findQuoteOrClose(pos, L + 1);
        // The first scanned stretch that ends at or after pos.
        auto next = commentScans.lower_bound(pos);
        if (next != commentScans.end() && next->second <= pos) return next->first;
        const uint64_t limit = next == commentScans.end() ? L + 1 : next->second;
        const uint64_t end = findQuoteOrClose(pos, limit);
        if (end == limit && next != commentScans.end()) {
            next->second = pos;  // this stretch leads into the one scanned before
            return next->first;
        }
        if (end - pos >= kLongScan) commentScans.emplace(end, pos);
        return end;
    }

    // Decodes the chain from (pos, flags) until it ends or joins a chain decoded
    // before; returns the op that carries on from (pos, flags).
    uint32_t decodeChain(uint64_t pos, uint8_t flags) {
        const uint64_t L = text.size();
        if (pos <= L && flags == 0 && joinAt.kept()) {
            const int64_t mark = joinAt.markOf(pos);
            if (mark >= 0 && joinAt.slot(static_cast<uint64_t>(mark)) != 0)
                return joinAt.slot(static_cast<uint64_t>(mark)) - 1;
        }
        const uint32_t first = nextOp();
        // Steps with both flags off, counted here rather than in `out` so that
        // the count stays in a register.
        uint64_t steps = 0;
        const auto leave = [&] {
            out.bytesExamined += steps;
            return first;
        };
        for (;;) {
            if (pos > L) {
                flush();
                emit({.code = OpCode::EndOfText}, pos, pos, flags);
                return leave();
            }
            if (flags == 0) {
                if (++steps % kStepsBetweenSignalChecks == 0) actOnSignals();
                if (const int64_t mark = joinAt.kept() ? joinAt.markOf(pos) : -1; mark >= 0) {
                    flush();
                    uint32_t& join = joinAt.slot(static_cast<uint64_t>(mark));
                    if (join != 0) {
                        emit({.code = OpCode::Goto, .index = join - 1}, pos, pos, flags);
                        return leave();
                    }
                    join = nextOp() + 1;
                }
                const uint8_t b = static_cast<uint8_t>(text[pos - 1]);
                Op op;
                if (b == '"' || b == '(') {
                    flags = b == '"' ? kString : kComment;
                    if (!enterMode(++pos, flags)) return leave();
                } else if (b == '[') {
                    pos += 2;  // the label byte is passed over unseen
                } else if (commandOp(b, op)) {
                    addCommand(op, pos);
                    if (op.code == OpCode::Stop) {
                        flush();
                        return leave();
                    }
                    ++pos;
                } else {
                    ++pos;
                }
            } else if (flags & kString) {
                const uint64_t close = findByte(pos, '"');
                for (uint64_t at = pos; at < close; at += kStringPiece) {
                    const uint64_t length = std::min(kStringPiece, close - at);
                    emit({.code = OpCode::WriteString,
                          .fields = {static_cast<uint16_t>(length)},
                          .index = static_cast<uint32_t>(at - 1)},
                         at, at + length - 1, flags);
                }
                if (close > L) {
                    pos = close;  // an open string runs to the end of the text
                    continue;
                }
                pos = close + 1;
                flags &= ~kString;
                if (flags != 0 && !enterMode(pos, flags)) return leave();
            } else {
                // A comment: only its ")" and a string's double quote matter.
                const uint64_t hit = findCommentEnd(pos);
                pos = hit + 1;
                if (hit > L) {
                    pos = hit;
                } else if (text[hit - 1] == ')') {
                    flags = 0;
                } else {
                    flags = kString | kComment;
                    if (!enterMode(pos, flags)) return leave();
                }
            }
        }
    }
};

}  // namespace

std::array<uint64_t, 256> findLabels(std::string_view text) {
    std::array<uint64_t, 256> first{};
    int found = 0;
    uint32_t steps = 0;
    for (std::size_t i = text.find('['); i != std::string_view::npos && i + 1 < text.size();
         i = text.find('[', i + 1)) {
        if (++steps % kStepsBetweenSignalChecks == 0) actOnSignals();
        uint64_t& p = first[static_cast<uint8_t>(text[i + 1])];
        if (p != 0) continue;
        p = i + 1;
        if (++found == 256) break;
    }
    return first;
}

namespace {

// Allocates the decoded program's vectors once, for as much as one chain can
// make of the text: growing a big vector copies it, which is slow (the new
// pages are touched all at once) and looks at no signal meanwhile. Chains that
// go over the same bytes before they join can make more; the vectors then
// grow as they must. Reserved pages that are never written cost no memory.
void reserveFor(std::string_view text, DecodedProgram& program, std::vector<uint32_t>& jumps) {
    // Per byte, one add that counts it into three lanes of 21 bits each: the
    // code its command takes at the most (its op on its own, a digit
    // included), the double quotes, the commands that can end the run. A
    // piece of kCountPiece bytes cannot overflow a lane.
    constexpr int kLane = 21;
    constexpr uint64_t kCountPiece = 1 << 18;
    static constexpr auto kIncrements = [] {
        std::array<uint64_t, 256> increments{};
        for (int b = 0; b < 256; ++b) {
            const OpCode code = kCommandOps[b].code;
            if (code == static_cast<OpCode>(kOpCodeCount)) continue;
            increments[b] =
                encoding::sizeOf(code) + (canEnd(code) ? uint64_t{1} << (2 * kLane) : 0);
        }
        increments['"'] = uint64_t{1} << kLane;
        return increments;
    }();
    static_assert(kCountPiece * (*std::max_element(kIncrements.begin(), kIncrements.end()) &
                                 ((uint64_t{1} << kLane) - 1)) <
                  (uint64_t{1} << kLane));
    uint64_t bytes = 0, quotes = 0, ends = 0;
    for (uint64_t at = 0; at < text.size(); at += kCountPiece) {
        uint64_t lanes = 0;
        for (const char c : text.substr(at, kCountPiece))
            lanes += kIncrements[static_cast<uint8_t>(c)];
        constexpr uint64_t kMask = (uint64_t{1} << kLane) - 1;
        bytes += lanes & kMask;
        quotes += (lanes >> kLane) & kMask;
        ends += lanes >> (2 * kLane);
        actOnSignals();
    }
    const uint64_t chains = 257, strings = quotes + 1 + text.size() / kStringPiece;
    bytes += strings * encoding::sizeOf(OpCode::WriteString) +
             2 * chains * encoding::sizeOf(OpCode::EndOfText);
    program.code.reserve(
        std::min<uint64_t>(bytes + bytes / kWorkBetweenSignalChecks + 1, UINT32_MAX));
    jumps.reserve(ends);
}

DecodedProgram decode(std::string_view text, uint64_t pc, bool stringMode, bool commentMode,
                      bool keepPositions) {
    if (text.size() > kMostDecodedText) throw std::bad_alloc();  // more than the code can index
    DecodedProgram program;
    Decoder d{text, findLabels(text), program, keepPositions};
    const bool anyLabel =
        std::any_of(d.labels.begin(), d.labels.end(), [](uint64_t p) { return p != 0; });
    if (anyLabel) d.joinAt.keep(text);
    reserveFor(text, program, d.jumps);
    const uint8_t flags = (stringMode ? kString : 0) | (commentMode ? kComment : 0);
    program.start = d.decodeChain(std::max<uint64_t>(pc, 1), flags);
    for (int label = 0; label < 256; ++label) {
        const uint64_t p = d.labels[label];
        program.labelEntry[label] = p == 0 ? kNoLabel : d.decodeChain(p + 2, 0);
    }
    for (std::size_t n = 0; n < d.jumps.size(); ++n) {
        if ((n + 1) % kStepsBetweenSignalChecks == 0) actOnSignals();
        const uint32_t at = d.jumps[n];
        const Op op = program.opAt(at);
        std::memcpy(program.code.data() + at + encoding::indexAt(op.code),
                    &program.labelEntry[jumpLabel(op) & 0xFF], encoding::kIndexBytes);
    }
    return program;
}

}  // namespace

DecodedProgram decodeProgram(std::string_view text, uint64_t pc, bool stringMode,
                             bool commentMode) {
    return decode(text, pc, stringMode, commentMode, false);
}

DecodedProgram decodeProgramWithPositions(std::string_view text, uint64_t pc, bool stringMode,
                                          bool commentMode) {
    return decode(text, pc, stringMode, commentMode, true);
}

Op DecodedProgram::opAt(uint32_t at) const {
    const uint8_t* const p = code.data() + at;
    Op op{.code = static_cast<OpCode>(p[0])};
    std::memcpy(op.fields.data(), p + encoding::kFieldsAt, 2 * fieldCount(op.code));
    if (indexRole(op.code) != IndexRole::None)
        std::memcpy(&op.index, p + encoding::indexAt(op.code), encoding::kIndexBytes);
    return op;
}

ExitState exitStateAt(const DecodedProgram& program, uint32_t op) {
    const uint8_t* const ending = program.code.data() + op + encoding::endingAt(program.codeAt(op));
    const uint8_t modes = ending[encoding::kEndingBytes - 1];
    return {encoding::read32(ending), (modes & encoding::kStringMode) != 0,
            (modes & encoding::kCommentMode) != 0};
}

const TextRange* positionOf(const DecodedProgram& program, uint32_t op) {
    const auto it = std::lower_bound(program.positions.begin(), program.positions.end(), op,
                                     [](const OpPosition& p, uint32_t at) { return p.op < at; });
    return it != program.positions.end() && it->op == op ? &it->range : nullptr;
}

}  // namespace pellith::interpreter
