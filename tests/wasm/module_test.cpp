// Modules written by the module writer, compiled and instantiated by the
// engine the test runs in, and called through the function table as the
// tier calls them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "interpreter/engine/wasm/instance.h"
#include "interpreter/engine/wasm/module.h"

namespace pellith::interpreter::wasm {
namespace {

// A core function the modules import.
int32_t gCalls = 0;
extern "C" int32_t pellith_test_count(int32_t by) {
    gCalls += by;
    return gCalls;
}

// The body of a function of two parameters.
Body twoParameters() {
    return Body{.params = 2};
}

// A module of one function `run` of the signature (i32, i32) -> i32, with
// the core's memory and pellith_test_count as "f0".
Module moduleWith(Body body) {
    Module m;
    m.memoryModule = kCoreModule;
    m.memoryName = kCoreMemory;
    m.imports.push_back({kCoreModule, "f0", m.typeOf({{Type::I32}, {Type::I32}})});
    m.functions.push_back({m.typeOf({{Type::I32, Type::I32}, {Type::I32}}), std::move(body)});
    m.exports.push_back({kEntryExport, m.functionIndex(0)});
    return m;
}

using Entry = int32_t (*)(int32_t, int32_t);

// The module instantiated, run on (a, b), and let go.
int32_t runModule(const Module& m, int32_t a, int32_t b) {
    const std::vector<uintptr_t> imports = {reinterpret_cast<uintptr_t>(&pellith_test_count)};
    const uint32_t slot = instantiate(writeModule(m), imports);
    EXPECT_NE(slot, 0u) << "the engine refused the module";
    if (slot == 0) return -1;
    const int32_t result = entryIn<Entry>(slot)(a, b);
    release(slot);
    return result;
}

TEST(WasmModule, EncodesNumbersAsLeb128) {
    struct Case {
        int64_t value;
        std::vector<uint8_t> s64;
    };
    const Case cases[] = {
        {0, {0x00}},
        {63, {0x3F}},
        {64, {0xC0, 0x00}},
        {-1, {0x7F}},
        {-64, {0x40}},
        {-65, {0xBF, 0x7F}},
        {65535, {0xFF, 0xFF, 0x03}},
        {INT64_MIN, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}},
    };
    for (const Case& c : cases) {
        Body b;
        b.s64(c.value);
        EXPECT_EQ(b.code, c.s64) << c.value;
    }
    Body u;
    u.u32(624485);
    EXPECT_EQ(u.code, (std::vector<uint8_t>{0xE5, 0x8E, 0x26}));
    Body big;
    big.u32(UINT32_MAX);
    EXPECT_EQ(big.code, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
}

TEST(WasmModule, RunsALoopOverTheCoresMemory) {
    // Sums the 16-bit cells from address a, b of them, and stores the sum at a.
    Body b = twoParameters();
    const uint32_t sum = b.addLocal(Type::I32), at = b.addLocal(Type::I32);
    b.get(0);
    b.set(at);
    b.block();
    b.loop();
    b.get(1);
    b.op(Op::I32Eqz);
    b.brIf(1);
    b.get(sum);
    b.get(at);
    b.memory(Op::I32Load16U, 0);
    b.op(Op::I32Add);
    b.set(sum);
    b.get(at);
    b.i32(2);
    b.op(Op::I32Add);
    b.set(at);
    b.get(1);
    b.i32(1);
    b.op(Op::I32Sub);
    b.set(1);
    b.br(0);
    b.end();
    b.end();
    b.get(0);
    b.get(sum);
    b.memory(Op::I32Store16, 0);
    b.get(sum);

    std::vector<uint16_t> cells = {1000, 2000, 30000, 40000, 7};
    const int32_t result = runModule(
        moduleWith(b), static_cast<int32_t>(reinterpret_cast<uintptr_t>(cells.data())), 4);
    EXPECT_EQ(result, 73000);
    EXPECT_EQ(cells[0], 73000 % 65536);
    EXPECT_EQ(cells[4], 7) << "past the cells it was given";
}

TEST(WasmModule, CallsTheCoreAndBranchesByTable) {
    // Counts a by the core's function b times, with a br_table on b's
    // range: 0 -> 100, 1 -> 200, else the count.
    Body b = twoParameters();
    b.block();
    b.block();
    b.block();
    b.get(1);
    b.brTable({0, 1}, 2);
    b.end();
    b.i32(100);
    b.op(Op::Return);
    b.end();
    b.i32(200);
    b.op(Op::Return);
    b.end();
    b.block();
    b.loop();
    b.get(0);
    b.call(0);
    b.op(Op::Drop);
    b.get(1);
    b.i32(1);
    b.op(Op::I32Sub);
    b.tee(1);
    b.brIf(0);
    b.end();
    b.end();
    b.i32(0);
    b.call(0);

    const Module m = moduleWith(b);
    gCalls = 0;
    EXPECT_EQ(runModule(m, 5, 0), 100);
    EXPECT_EQ(runModule(m, 5, 1), 200);
    EXPECT_EQ(gCalls, 0);
    EXPECT_EQ(runModule(m, 3, 7), 21);
    EXPECT_EQ(gCalls, 21);
}

TEST(WasmModule, ReusesReleasedSlots) {
    Body b = twoParameters();
    b.get(0);
    b.get(1);
    b.op(Op::I32Mul);
    const std::vector<uint8_t> bytes = writeModule(moduleWith(b));
    const std::vector<uintptr_t> imports = {reinterpret_cast<uintptr_t>(&pellith_test_count)};
    const uint32_t first = instantiate(bytes, imports);
    ASSERT_NE(first, 0u);
    const uint32_t second = instantiate(bytes, imports);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(entryIn<Entry>(second)(6, 7), 42);
    release(first);
    const uint32_t third = instantiate(bytes, imports);
    EXPECT_EQ(third, first);
    release(second);
    release(third);
}

TEST(WasmModule, RefusedModulesGiveNoSlot) {
    const std::vector<uintptr_t> imports = {reinterpret_cast<uintptr_t>(&pellith_test_count)};
    // Not a module at all.
    EXPECT_EQ(instantiate({0x00, 'a', 's', 'm', 0x02}, imports), 0u);
    // A body that leaves nothing for its i32 result fails to validate.
    EXPECT_EQ(instantiate(writeModule(moduleWith(twoParameters())), imports), 0u);
    // An import the core was not given fails to link.
    Body b = twoParameters();
    b.get(0);
    EXPECT_EQ(instantiate(writeModule(moduleWith(b)), {}), 0u);
}

}  // namespace
}  // namespace pellith::interpreter::wasm
