// The keyboard and its controller, through the ports as the program sees them.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "pc/machine_impl.h"
#include "pc/seam.h"
#include "support/test_machine.h"

namespace {

using test::TestMachine;

constexpr std::int64_t kMs = 1'000'000;

std::int64_t now_ns() {
    return pc::Machine::current().now_ns();
}

struct Received {
    std::int64_t t_ns;
    std::uint8_t byte;
};
std::vector<Received> g_received;

// A minimal keyboard handler: take the byte, acknowledge the interrupt.
void recording_hook() {
    std::uint8_t byte = pc::inp(0x60);
    g_received.push_back({now_ns(), byte});
    pc::outp(0x20, 0x20);
}

// Poll the controller with interrupts off and read every byte until `until_ms`.
std::vector<Received> poll_bytes(std::int64_t until_ms) {
    std::vector<Received> got;
    pc::disable_interrupts();
    while (now_ns() < until_ms * kMs) {
        if (pc::inp(0x64) & 0x01) got.push_back({now_ns(), pc::inp(0x60)});
    }
    return got;
}

// Run the program with the recording hook on vector 9 and interrupts on until `until_ms`.
void run_hooked(std::int64_t until_ms) {
    g_received.clear();
    pc::set_vector(9, &recording_hook);
    pc::enable_interrupts();
    while (now_ns() < until_ms * kMs) pc::count_passes(250);
}

TEST(PcKeyboard, BytesComeOneAtATimeAtLeastAMillisecondAfterEachRead) {
    TestMachine tm;
    tm.bytes_at_ms(10, {0x1E, 0x9E, 0x30});
    std::vector<Received> got;
    tm.run([&] { got = poll_bytes(20); });
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].byte, 0x1E);
    EXPECT_EQ(got[1].byte, 0x9E);
    EXPECT_EQ(got[2].byte, 0x30);
    for (std::size_t i = 1; i < got.size(); ++i) {
        std::int64_t gap = got[i].t_ns - got[i - 1].t_ns;
        EXPECT_GE(gap, pc::Keyboard::kByteSerial_ns);
        EXPECT_LT(gap, pc::Keyboard::kByteSerial_ns + 10'000);  // polled every ~2 us
    }
}

TEST(PcKeyboard, ReadingAnEmptyBufferReturnsTheLastByteAndDoesNotHurry) {
    TestMachine tm;
    tm.bytes_at_ms(1, {0x2C, 0x2D});
    tm.run([&] {
        pc::disable_interrupts();
        while (!(pc::inp(0x64) & 0x01)) {
        }
        EXPECT_EQ(pc::inp(0x60), 0x2C);
        std::int64_t read_ns = now_ns();
        // Rereading does not count as a new read: the next byte still waits 1 ms.
        while (now_ns() < read_ns + pc::Keyboard::kByteSerial_ns - 10'000) {
            EXPECT_EQ(pc::inp(0x60), 0x2C);
            EXPECT_EQ(pc::inp(0x64) & 0x01, 0);
        }
        pc::count_passes(10);
        EXPECT_EQ(pc::inp(0x64) & 0x01, 1);
        EXPECT_EQ(pc::inp(0x60), 0x2D);
    });
}

TEST(PcKeyboard, HoldsAtMostSixteenUnsentBytes) {
    TestMachine tm;
    std::vector<std::uint8_t> first, second;
    for (std::uint8_t b = 1; b <= 10; ++b) first.push_back(b);
    for (std::uint8_t b = 11; b <= 20; ++b) second.push_back(b);
    tm.bytes_at_ms(1, first);   // byte 1 reaches the controller, 9 wait in the keyboard
    tm.bytes_at_ms(5, second);  // 7 more fit; 18, 19 and 20 are dropped
    std::vector<Received> got;
    tm.run([&] {
        pc::disable_interrupts();
        for (int i = 0; i < 10; ++i) pc::count_passes(250);  // 10 ms: nobody reads
        got = poll_bytes(100);
    });
    std::vector<std::uint8_t> bytes;
    for (const Received& r : got) bytes.push_back(r.byte);
    std::vector<std::uint8_t> expected;
    for (std::uint8_t b = 1; b <= 17; ++b) expected.push_back(b);
    EXPECT_EQ(bytes, expected);
}

struct ReplyCase {
    const char* name;
    std::vector<std::pair<pc::KeyboardReply, int>> script;
    std::vector<std::uint8_t> written;
    std::vector<int> replies;  // -1: no reply at all
    std::uint8_t leds;
};

class PcKeyboardReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(PcKeyboardReplies, AnswerEachCommandByte) {
    const ReplyCase& c = GetParam();
    TestMachine tm;
    for (auto [reply, count] : c.script) tm.machine().script_replies(reply, count);
    std::vector<int> replies;
    tm.run([&] {
        pc::disable_interrupts();
        for (std::uint8_t b : c.written) {
            pc::outp(0x60, b);
            pc::count_passes(500);  // 2 ms
            bool full = (pc::inp(0x64) & 0x01) != 0;
            std::uint8_t value = pc::inp(0x60);
            replies.push_back(full ? value : -1);
        }
    });
    EXPECT_EQ(replies, c.replies);
    EXPECT_EQ(tm.machine().keyboard_leds(), c.leds);
}

using R = pc::KeyboardReply;
INSTANTIATE_TEST_SUITE_P(
    Scripts, PcKeyboardReplies,
    ::testing::Values(
        ReplyCase{"plain", {}, {0xED, 0x05}, {0xFA, 0xFA}, 5},
        ReplyCase{"resend_command", {{R::resend, 1}}, {0xED, 0xED, 0x07}, {0xFE, 0xFA, 0xFA}, 7},
        ReplyCase{"resend_pattern",
                  {{R::ack, 1}, {R::resend, 1}},
                  {0xED, 0x03, 0xED, 0x03},
                  {0xFA, 0xFE, 0xFA, 0xFA},
                  3},
        ReplyCase{"silent", {{R::none, 2}}, {0xED, 0x07, 0xED, 0x07}, {-1, -1, 0xFA, 0xFA}, 7},
        ReplyCase{"runs_in_order",
                  {{R::resend, 1}, {R::none, 1}},
                  {0xED, 0xED, 0xED, 0x01},
                  {0xFE, -1, 0xFA, 0xFA},
                  1},
        ReplyCase{"pattern_without_command", {}, {0x07}, {0xFA}, 0},
        ReplyCase{"only_three_lights", {}, {0xED, 0xFF}, {0xFA, 0xFA}, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Key bytes around a light exchange. With interrupts off the program writes EDh at 10 ms,
// reads the reply at 12 ms, writes the pattern at 14 ms and reads its reply at 16 ms (the
// program's own waits are longer than a byte's serial time, as here); then it reads every
// byte that comes until 100 ms.
struct ExchangeCase {
    const char* name;
    std::vector<std::pair<pc::KeyboardReply, int>> script;
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> keys;  // (us, bytes)
    std::int64_t pattern_ms;  // when the pattern byte is written
    int command_reply;        // what the program reads for EDh (-1: the buffer is empty)
    int pattern_reply;        // ... for the pattern
    std::vector<std::uint8_t> after;
    std::uint8_t leds;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) {
    *os << c.name;
}

class PcKeyboardExchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(PcKeyboardExchange, KeyBytesWaitInTheKeyboardUntilThePatternIsWritten) {
    const ExchangeCase& c = GetParam();
    TestMachine tm;
    for (auto [reply, count] : c.script) tm.machine().script_replies(reply, count);
    for (const auto& [t_us, bytes] : c.keys) {
        tm.at_ns(t_us * 1000, [bytes](pc::Machine& m) { m.key_bytes(bytes); });
    }
    auto read_reply = [] {
        const bool full = (pc::inp(0x64) & 0x01) != 0;
        const std::uint8_t value = pc::inp(0x60);
        return full ? int{value} : -1;
    };
    int command_reply = 0;
    int pattern_reply = 0;
    std::vector<Received> after;
    tm.run([&] {
        pc::disable_interrupts();
        while (now_ns() < 10 * kMs) pc::count_passes(10);
        pc::outp(0x60, 0xED);
        pc::count_passes(500);
        command_reply = read_reply();
        while (now_ns() < c.pattern_ms * kMs) pc::count_passes(10);
        pc::outp(0x60, 0x05);
        pc::count_passes(500);
        pattern_reply = read_reply();
        after = poll_bytes(100);
    });
    EXPECT_EQ(command_reply, c.command_reply);
    EXPECT_EQ(pattern_reply, c.pattern_reply);
    std::vector<std::uint8_t> after_bytes;
    for (const Received& r : after) after_bytes.push_back(r.byte);
    EXPECT_EQ(after_bytes, c.after);
    EXPECT_EQ(tm.machine().keyboard_leds(), c.leds);
}

std::vector<std::uint8_t> bytes_from(std::uint8_t first, std::uint8_t last) {
    std::vector<std::uint8_t> out;
    for (int b = first; b <= last; ++b) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    AroundEDh, PcKeyboardExchange,
    ::testing::Values(
        // In the buffer before EDh is written: that byte is what the program reads; the
        // acknowledge comes after it.
        ExchangeCase{
            "key_before_command_is_read_as_reply", {}, {{5000, {0x46}}}, 14, 0x46, 0xFA, {0xFA}, 5},
        // Pressed between the acknowledge and the pattern: it waits, then follows the
        // pattern's acknowledge.
        ExchangeCase{"key_during_wait_comes_after",
                     {},
                     {{13000, {0x46, 0xC6}}},
                     14,
                     0xFA,
                     0xFA,
                     {0x46, 0xC6},
                     5},
        // Pressed between the write of EDh and its acknowledge: the same.
        ExchangeCase{
            "key_before_acknowledge_comes_after", {}, {{10050, {0x46}}}, 14, 0xFA, 0xFA, {0x46}, 5},
        // A resend request to the pattern ends the wait too; the key follows it.
        ExchangeCase{"resend_to_pattern",
                     {{R::ack, 1}, {R::resend, 1}},
                     {{13000, {0x46}}},
                     14,
                     0xFA,
                     0xFE,
                     {0x46},
                     0},
        // No answer to the pattern: the write still ends the wait, and the key byte is
        // what the program reads.
        ExchangeCase{"silence_to_pattern",
                     {{R::ack, 1}, {R::none, 1}},
                     {{13000, {0x46}}},
                     14,
                     0xFA,
                     0x46,
                     {},
                     0},
        // An EDh that is not acknowledged does not stop the keyboard.
        ExchangeCase{
            "resend_to_command", {{R::resend, 1}}, {{13000, {0x46}}}, 14, 0xFE, 0x46, {0xFA}, 0},
        // A long wait: twenty bytes pressed in it, sixteen kept, none sent before the
        // pattern (read at 42 ms, the pattern's acknowledge).
        ExchangeCase{"sixteen_kept_while_waiting",
                     {},
                     {{13000, bytes_from(1, 20)}},
                     40,
                     0xFA,
                     0xFA,
                     bytes_from(1, 16),
                     5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PcKeyboard, ReplyArrivesAboutAHundredMicrosecondsLaterAndInputBusyBitClears) {
    TestMachine tm;
    tm.run([&] {
        pc::disable_interrupts();
        EXPECT_EQ(pc::inp(0x64) & 0x03, 0);
        pc::outp(0x60, 0xED);
        EXPECT_EQ(pc::inp(0x64) & 0x02, 0x02);  // input buffer full just after the write
        pc::count_passes(15);                   // +60 us
        EXPECT_EQ(pc::inp(0x64) & 0x03, 0x00);  // taken, not answered yet
        pc::count_passes(15);                   // +120 us
        EXPECT_EQ(pc::inp(0x64) & 0x01, 0x01);
        EXPECT_EQ(pc::inp(0x60), 0xFA);
    });
}

TEST(PcKeyboard, PatternIsTracedAsLeds) {
    TestMachine tm;
    tm.trace_on();
    tm.run([&] {
        pc::outp(0x60, 0xED);
        pc::outp(0x60, 0x04);
    });
    std::vector<std::string> lines = tm.trace_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], R"({"t":1,"ev":"leds","pattern":4})");
}

TEST(PcKeyboard, ReplyToACommandIsRaisedAsAnInterruptOnceInterruptsComeBack) {
    TestMachine tm;
    tm.run([&] {
        g_received.clear();
        pc::set_vector(9, &recording_hook);
        pc::disable_interrupts();
        pc::outp(0x60, 0xED);
        pc::count_passes(500);
        EXPECT_EQ(pc::inp(0x60), 0xFA);
        pc::outp(0x60, 0x02);
        pc::count_passes(500);
        EXPECT_EQ(pc::inp(0x60), 0xFA);
        EXPECT_TRUE(g_received.empty());
        pc::enable_interrupts();
        ASSERT_EQ(g_received.size(), 1u);  // one latched request, the last byte
        EXPECT_EQ(g_received[0].byte, 0xFA);
    });
}

TEST(PcKeyboard, TypematicRepeatsAfterHalfASecondAtTenPointNinePerSecond) {
    TestMachine tm;
    tm.press_at_ms(100, {0x1E});
    tm.release_at_ms(1600, {0x9E});
    tm.run([] { run_hooked(2500); });
    std::vector<Received> makes;
    for (const Received& r : g_received) {
        if (r.byte == 0x1E) makes.push_back(r);
    }
    // The press, then repeats at 600 ms + k * 91.7 ms up to the release at 1600 ms.
    ASSERT_EQ(makes.size(), 1u + 11u);
    EXPECT_NEAR(static_cast<double>(makes[1].t_ns - makes[0].t_ns), 500.0 * kMs, 1.0 * kMs);
    for (std::size_t i = 2; i < makes.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(makes[i].t_ns - makes[1].t_ns),
                    static_cast<double>(i - 1) * 1000.0 / 10.9 * kMs, 1.0 * kMs);
    }
    ASSERT_FALSE(g_received.empty());
    EXPECT_EQ(g_received.back().byte, 0x9E);
}

TEST(PcKeyboard, AnotherPressStopsTheRepeatForGood) {
    TestMachine tm;
    tm.press_at_ms(0, {0x1E});
    tm.press_at_ms(700, {0x30});    // B takes over A's repeat
    tm.release_at_ms(800, {0xB0});  // B released: nothing repeats, A does not resume
    tm.release_at_ms(2000, {0x9E});
    tm.run([] { run_hooked(2500); });
    int a_after_b = 0;
    int b_count = 0;
    for (const Received& r : g_received) {
        if (r.byte == 0x1E && r.t_ns > 700 * kMs) ++a_after_b;
        if (r.byte == 0x30) ++b_count;
    }
    EXPECT_EQ(a_after_b, 0);
    EXPECT_EQ(b_count, 1);  // released before its first repeat
}

TEST(PcKeyboard, ReleaseOfAnotherKeyLeavesTheRepeatGoing) {
    TestMachine tm;
    tm.press_at_ms(0, {0xE0, 0x48});  // grey Up
    tm.release_at_ms(300, {0x9E});    // some other key's break
    tm.release_at_ms(1000, {0xE0, 0xC8});
    tm.run([] { run_hooked(1500); });
    int ups = 0;
    for (const Received& r : g_received) ups += r.byte == 0x48 ? 1 : 0;
    // 0 ms, then 500 ms + k * 91.7 ms before 1000 ms: k = 0..5.
    EXPECT_EQ(ups, 1 + 6);
    EXPECT_EQ(g_received.back().byte, 0xC8);
}

}  // namespace
