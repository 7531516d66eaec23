#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "interpreter/analysis/describe.h"
#include "interpreter/engine/decode.h"
#include "tests/support/op_samples.h"

namespace pellith::interpreter {
namespace {

std::string disassembled(std::string_view text) {
    return describe(decodeProgramWithPositions(text, 1, false, false));
}

// The counting program: its loop's step and test are one op, and the run
// ends on the jump not taken or at "}".
TEST(Describe, ShowsEachOpWithItsFieldsPositionsAndEnding) {
    EXPECT_EQ(disassembled("#1A![aA@.;A@#1+A!A@#11<a]}"),
              "start 0\n"
              "label a: 6\n"
              "   0  1-2      PushConst constant=1\n"
              "   3  3-4      StoreAt address=0\n"
              "   6  7-9      FetchWriteNumber address=0\n"
              "   9  10       Newline\n"
              "  10  11-25    StepLessConstJumpTo stepAddress=0 step=1 storeAddress=0 address=0"
              " constant=11 label=97 target=6  ends: Pc 25\n"
              "  32  26       Stop  ends: Pc 26\n");
}

// A label inside a comment: its chain runs the comment's bytes as code and
// joins the first chain where the comment ends; a string inside the comment is
// written by both.
TEST(Describe, ShowsChainsJoiningAndStrings) {
    EXPECT_EQ(disassembled("#1b](x[b\"s\"#2.)[b#3."),
              "start 0\n"
              "label b: 31\n"
              "   0  1-4      PushConstJumpTo constant=1 label=98 target=31  ends: Pc 4\n"
              "  14  10       WriteString length=1 offset=9\n"
              "  21  18-19    PushConst constant=3\n"
              "  24  20       WriteNumber\n"
              "  25  21       EndOfText  ends: Pc 21\n"
              "  31  10       WriteString length=1 offset=9\n"
              "  38  12-13    PushConst constant=2\n"
              "  41  14       WriteNumber\n"
              "  42  16       Goto join=21\n");
    // An open string and comment at the end leave their flags on.
    EXPECT_EQ(disassembled("(\"a"),
              "start 0\n"
              "   0  3        WriteString length=1 offset=2\n"
              "   7  4        EndOfText  ends: Pc 4 StringMode CommentMode\n");
}

// Every op of the table comes of its text, and a fused op of the texts of its
// parts: a fusion that stops firing fails here, not only in a benchmark. Only
// the ops the decoder makes on its own have no text.
TEST(DecodeProgram, MakesEveryOpOfItsText) {
    for (int c = 0; c < kOpCodeCount; ++c) {
        const OpCode code = static_cast<OpCode>(c);
        const std::optional<std::string> sample = sampleText(code);
        if (!sample) {
            EXPECT_TRUE(code == OpCode::CheckSignals || code == OpCode::Goto ||
                        code == OpCode::EndOfText)
                << opInfo(code).name << " has no text to make it";
            continue;
        }
        // "[a" at the very end: the label of the jumps, whose chain is only
        // the end of the text.
        const std::string text = *sample + "[a";
        const DecodedProgram program = decodeProgramWithPositions(text, 1, false, false);
        ASSERT_GT(program.end(), 0u);
        EXPECT_EQ(program.codeAt(0), code) << opInfo(code).name << " from " << text << ":\n"
                                           << describe(program);
        for (uint32_t i = program.next(0); i < program.end(); i = program.next(i))
            EXPECT_EQ(program.codeAt(i), OpCode::EndOfText)
                << opInfo(code).name << " from " << text << ":\n"
                << describe(program);
    }
}

// The ops the decoder picks for a stretch of commands: the fewest that cover
// it, where pairing from the left would take more, and across the decoder's
// window of pending commands.
TEST(DecodeProgram, CoversEachStretchWithTheFewestOps) {
    using enum OpCode;
    std::string repeated;
    std::vector<OpCode> repeatedOps;
    for (int i = 0; i < 25; ++i) repeated += "A@#1+A!", repeatedOps.push_back(FetchAddConstStoreAt);
    repeatedOps.push_back(EndOfText);
    const std::pair<std::string, std::vector<OpCode>> cases[] = {
        {"K!N@#1+N!", {StoreAt, FetchAddConstStoreAt, EndOfText}},
        {"#1M@#24+!M@N@+M!M@#1001<m][m",
         {PushConstFetchAddConstStore, FetchFetchAddStoreAt, FetchLessConstJumpTo, EndOfText}},
        // a counted loop's step and test: one op, but not over the entry of
        // a label between them
        {"I@#1+I!I@#900<s][s", {StepLessConstJumpTo, EndOfText}},
        {"I@#1+I![tI@#900<s][s", {FetchAddConstStoreAt, FetchLessConstJumpTo, EndOfText}},
        {"X@T@|X@T@&^&X!", {XorCellsStoreAt, EndOfText}},
        // the xor idiom needs the same two cells in both halves
        {"X@T@|X@U@&^&X!", {FetchFetchOr, FetchFetchAndInvertAndStoreAt, EndOfText}},
        {"#1z]", {PushConst, JumpToMissing, EndOfText}},  // no "[z": nothing to fuse with
        {"A@[xB@+", {FetchAt, FetchAdd, EndOfText}},      // the entry of x starts an op
        {repeated, repeatedOps},
        // more than six pushes: the last six, the last of them on its own
        // while a command after it may fuse with it
        {"ABCDEFGHIJ", {PushSix, EndOfText}},
        {"#1 #2 #3 #4 #5 #6", {PushSix, EndOfText}},
        {"#1#2#3#4#5", {PushConst, PushConst, PushConst, PushConst, PushConst, EndOfText}},
        {"ABCDEFGHA@.", {PushSix, FetchWriteNumber, EndOfText}},
        {"ABCDEFGH[xIJ", {PushSix, PushConst, PushConst, EndOfText}},  // not over an entry
        {";", {Newline, EndOfText}},
        {"; ;;#1.;", {Newlines, PushConst, WriteNumber, Newline, EndOfText}},
        {std::string(5000, ';'), {Newlines, Newlines, EndOfText}},  // at most 4096 a run
    };
    for (const auto& [text, expected] : cases) {
        const DecodedProgram program = decodeProgramWithPositions(text, 1, false, false);
        std::vector<OpCode> codes;
        for (uint32_t i = program.start; i < program.end(); i = program.next(i)) {
            codes.push_back(program.codeAt(i));
            if (program.codeAt(i) == EndOfText) break;
        }
        EXPECT_EQ(codes, expected) << text << ":\n" << describe(program);
    }
}

// Every label inside one long comment: each label's chain runs the rest of the
// comment as code, or opens a comment of its own there, with or without
// strings in it. Each chain must join what the chains before it decoded or
// scanned, not go over the rest of the text again: the decoder's work stays
// within a small multiple of the text's length. Chains are decoded in the
// order of the label bytes, so the labels go both ways.
TEST(DecodeProgram, IsLinearWithManyLabelsInsideAComment) {
    for (bool ascending : {true, false}) {
        std::string code = "(", strings = "(", comments = "(";
        for (int i = 1; i < 256; ++i) {
            const char label = static_cast<char>(ascending ? i : 256 - i);
            if (label == '(' || label == ')' || label == '"') continue;
            code += std::string{'[', label};
            strings += std::string{'[', label, '('};
            comments += std::string{'[', label, '('};
            for (int n = 0; n < 400; ++n) code += "a1+", strings += "\"s\"", comments += "xyz";
        }
        const std::pair<const char*, std::string*> shapes[] = {
            {"code", &code}, {"strings", &strings}, {"comments", &comments}};
        for (auto [shape, text] : shapes) {
            *text += ")}";
            const DecodedProgram program = decodeProgram(*text, 1, false, false);
            const char* order = ascending ? "ascending" : "descending";
            uint64_t ops = 0;
            forEachOp(program, [&](uint32_t) { ++ops; });
            EXPECT_LE(ops, text->size()) << shape << ", " << order;
            EXPECT_LE(program.bytesExamined, 2 * text->size()) << shape << ", " << order;
        }
    }
}

// A run without a jump meets a CheckSignals every so many ops, and a long
// string is written in pieces with checks among them: a signal is acted on in
// time however long the straight line. (The limits here are loose; the
// decoder's are tighter.)
TEST(DecodeProgram, PutsSignalChecksIntoLongStraightLines) {
    std::string code;
    while (code.size() < 300'000) code += "#1.";
    const std::string string = "\"" + std::string(3'000'000, 's') + "\"";
    for (const std::string& text : {code, string}) {
        const DecodedProgram program = decodeProgram(text, 1, false, false);
        int checks = 0;
        uint64_t ops = 0, bytes = 0;  // since the last check
        for (uint32_t at = 0; at < program.end(); at = program.next(at)) {
            const Op op = program.opAt(at);
            if (op.code == OpCode::CheckSignals) {
                ++checks;
                ops = bytes = 0;
                continue;
            }
            ++ops;
            if (op.code == OpCode::WriteString) bytes += op.fields[layout::WriteString::length];
            ASSERT_LE(ops, 10'000u);
            ASSERT_LE(bytes, 1'000'000u);
        }
        EXPECT_GE(checks, 2) << text.substr(0, 3);
    }
}

}  // namespace
}  // namespace pellith::interpreter
