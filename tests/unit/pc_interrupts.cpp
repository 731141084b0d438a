// Interrupt delivery: at seam calls, held while interrupts are off, never nested before
// the end of interrupt; vectors and their trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine_impl.h"
#include "pc/seam.h"
#include "support/test_machine.h"
#include "support/trace_reader.h"

namespace {

using test::TestMachine;

// Scheduled keyboard bytes raise interrupts while the program passes virtual time, and hooks on
// vector 9 take the bytes from port 0x60. The hooks take no arguments, so they report through the
// g_ variables, and a test that uses them calls reset first. What is checked is when the hook
// runs: interrupts off, the mask bit and a missing end of interrupt each hold it back. The last
// tests cover vector ownership, the trace and the time each seam call costs.
constexpr std::int64_t kMs = 1'000'000;

std::int64_t now_ns() {
    return pc::Machine::current().now_ns();
}

std::vector<std::uint8_t> g_bytes;
int g_depth = 0;
// The deepest nesting seen; 1 means that the hook ran and was never entered again before it
// returned.
int g_max_depth = 0;

// With interrupts back on, the missing end of interrupt is all that keeps the next byte from
// entering the hook again. The long waits give that byte time to arrive.
void counting_hook() {
    ++g_depth;
    g_max_depth = std::max(g_max_depth, g_depth);
    pc::enable_interrupts();  // as the program's hook does first
    g_bytes.push_back(pc::inp(0x60));
    pc::count_passes(1000);  // 4 ms: the next byte arrives and is latched meanwhile
    pc::inp(0x61);
    pc::count_passes(1000);
    pc::outp(0x20, 0x20);  // the end of interrupt comes last
    // Lowered after the end of interrupt, so a delivery during that write would show as depth 2.
    --g_depth;
}

void reset() {
    g_bytes.clear();
    g_depth = g_max_depth = 0;
}

TEST(PcInterrupts, HandlerNeverRunsInsideItselfBeforeItsEndOfInterrupt) {
    reset();
    TestMachine tm;
    tm.bytes_at_ms(1, {0x1E, 0x9E, 0x30});
    tm.run([] {
        pc::set_vector(9, &counting_hook);
        while (now_ns() < 50 * kMs) pc::count_passes(100);
    });
    EXPECT_EQ(g_max_depth, 1);
    EXPECT_EQ(g_bytes, (std::vector<std::uint8_t>{0x1E, 0x9E, 0x30}));
}

// The hook reads its byte but never writes to port 0x20, so the interrupt stays in service and
// 0x9E is not delivered, even with 19 ms to spare.
TEST(PcInterrupts, NoEndOfInterruptMeansNoFurtherKeyboardInterrupts) {
    reset();
    TestMachine tm;
    tm.bytes_at_ms(1, {0x1E, 0x9E});
    tm.run([] {
        pc::set_vector(9, [] { g_bytes.push_back(pc::inp(0x60)); });
        while (now_ns() < 20 * kMs) pc::count_passes(100);
    });
    EXPECT_EQ(g_bytes, (std::vector<std::uint8_t>{0x1E}));
}

void plain_hook() {
    g_bytes.push_back(pc::inp(0x60));
    pc::outp(0x20, 0x20);
}

TEST(PcInterrupts, HeldWhileInterruptsAreOffAndDeliveredRightAfterSti) {
    reset();
    TestMachine tm;
    tm.bytes_at_ms(1, {0x1E});
    tm.trace_on();
    tm.run([] {
        pc::set_vector(9, &plain_hook);
        pc::disable_interrupts();
        // 10 waits of 4 ms, well past the byte's arrival at 1 ms.
        for (int i = 0; i < 10; ++i) pc::count_passes(1000);
        EXPECT_TRUE(g_bytes.empty());
        pc::enable_interrupts();
        // No seam call lies between, so the held interrupt must be delivered inside
        // enable_interrupts itself.
        EXPECT_EQ(g_bytes, std::vector<std::uint8_t>{0x1E});
    });
    std::vector<std::string> lines = tm.trace_lines();
    std::vector<std::string> kinds;
    for (const auto& e : trace_reader::events(lines)) kinds.push_back(e.ev);
    // vector, cli, 10 waits, sti, then the interrupt with the handler's own calls.
    ASSERT_EQ(kinds.size(), 1u + 1u + 10u + 1u + 3u);
    // Index 0 is the vector, 1 the cli and 2 to 11 the waits, which puts the sti at 12.
    EXPECT_EQ(kinds[12], "sti");
    EXPECT_EQ(kinds[13], "irq");
    EXPECT_EQ(kinds[14], "in");
    EXPECT_EQ(kinds[15], "out");
    EXPECT_NE(lines[13].find("\"n\":1"), std::string::npos);
}

TEST(PcInterrupts, DeliveredBeforeTheOperationOfTheCallThatMeetsIt) {
    reset();
    TestMachine tm;
    tm.bytes_at_ms(1, {0x1E});
    std::vector<std::uint8_t> seen_by_program;
    tm.run([&] {
        pc::set_vector(9, &plain_hook);
        pc::count_passes(500);  // the byte arrives during this wait
        // This read is the next boundary: the hook has taken the byte first, so the
        // controller's buffer is already empty here.
        seen_by_program.push_back(pc::inp(0x64) & 0x01);
    });
    EXPECT_EQ(g_bytes, std::vector<std::uint8_t>{0x1E});
    EXPECT_EQ(seen_by_program, std::vector<std::uint8_t>{0});
}

TEST(PcInterrupts, MaskBitHoldsTheKeyboardInterrupt) {
    reset();
    TestMachine tm;
    tm.bytes_at_ms(1, {0x1E});
    tm.run([] {
        pc::set_vector(9, &plain_hook);
        // Bit 1 of the mask register stands for IRQ 1, the keyboard, which arrives on vector 9.
        pc::outp(0x21, 0x02);
        for (int i = 0; i < 5; ++i) pc::count_passes(1000);
        EXPECT_TRUE(g_bytes.empty());
        pc::outp(0x21, 0x00);
        // Gives the unmasked interrupt a seam call at which it can be delivered.
        pc::count_passes(1);
        EXPECT_EQ(g_bytes, std::vector<std::uint8_t>{0x1E});
    });
}

TEST(PcInterrupts, BiosOwnsVectorNineAtStartAndTheTraceNamesTheOwner) {
    TestMachine tm;
    tm.trace_on();
    tm.run([] {
        pc::Handler bios = pc::get_vector(9);
        EXPECT_NE(bios, nullptr);
        pc::set_vector(9, &plain_hook);
        EXPECT_EQ(pc::get_vector(9), &plain_hook);
        pc::set_vector(9, bios);
        // There are 256 vectors, 0 to 255, so a number beyond them gives null.
        EXPECT_EQ(pc::get_vector(300), nullptr);
    });
    std::vector<std::string> lines = tm.trace_lines();
    // The three get_vector calls leave no lines; the two set_vector calls leave one each.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(R"("ev":"vector","n":9,"owner":"program")"), std::string::npos);
    EXPECT_NE(lines[1].find(R"("ev":"vector","n":9,"owner":"bios")"), std::string::npos);
}

TEST(PcInterrupts, SeamCallsChargeTheirCosts) {
    TestMachine tm;
    tm.run([] {
        std::int64_t t0 = now_ns();
        pc::outp(0x61, 0);
        pc::inp(0x61);
        EXPECT_EQ(now_ns() - t0, 2 * pc::kPortAccess_ns);
        t0 = now_ns();
        pc::count_passes(1000);
        EXPECT_EQ(now_ns() - t0, 1000 * pc::kCountingPass_ns);
        t0 = now_ns();
        pc::dos::get_time();
        EXPECT_EQ(now_ns() - t0, pc::kDosTimeOfDay_ns);
        t0 = now_ns();
        pc::video(1000);
        EXPECT_EQ(now_ns() - t0, pc::kVideoCall_ns + 1000 * pc::kVideoPixel_ns);
    });
}

}  // namespace
