// Timer channel 2 byte pairing and the speaker's stamped changes on port 61h.
#include <gtest/gtest.h>

#include <vector>

#include "pc/machine_impl.h"
#include "pc/seam.h"
#include "pc/timer.h"
#include "support/test_machine.h"

namespace {

// Drives the timer's channel 2 and port 61h and checks when the reload, gate and data bits change.
// The table-driven part plays port writes straight into a bare pc::Timer, with helper functions
// building the longer write lists and the reloads they must yield. The other tests make port calls
// on a virtual PC whose clock moves one microsecond per access, then collect the stamped changes.
// Pairing state carries over from one data byte to the next, so the order of writes within a case
// matters.
struct Write {
    std::uint16_t port;  // 43h mode word or 42h data
    std::uint8_t value;
};

struct PairingCase {
    const char* name;
    std::vector<Write> writes;
    std::vector<std::uint32_t> reloads;  // the reload after each write that changed it
    std::uint32_t final_reload;
    bool half_pending;
};

class PcTimerPairing : public ::testing::TestWithParam<PairingCase> {};

TEST_P(PcTimerPairing, ReloadTakesEffectWhenItsPairIsComplete) {
    const PairingCase& c = GetParam();
    pc::Timer timer;
    std::vector<std::uint32_t> reloads;
    // Port 43h goes to the mode register and every other port counts as data. Only a data write
    // that returns true adds an entry, so a first byte that merely waits leaves no trace in the
    // list.
    for (const Write& w : c.writes) {
        if (w.port == 0x43) {
            timer.write_mode(w.value);
        } else if (timer.write_data(w.value)) {
            reloads.push_back(timer.reload());
        }
    }
    EXPECT_EQ(reloads, c.reloads);
    EXPECT_EQ(timer.reload(), c.final_reload);
    EXPECT_EQ(timer.waiting_for_high_byte(), c.half_pending);
}

// Counts down from `from` to `to`, both included, so 25 to 1 gives 25 data bytes. That odd number
// is what leaves one byte unpaired.
std::vector<Write> click_bytes(int from, int to) {
    std::vector<Write> w;
    for (int v = from; v >= to; --v) w.push_back({0x42, static_cast<std::uint8_t>(v)});
    return w;
}

// The tone's bytes 97h and 0Ah pair up as 0A97h, or 2711. No mode word follows, so the clicks go
// on with whatever pairing state came before them.
std::vector<Write> tone_then_clicks(int clicks) {
    std::vector<Write> w = {{0x43, 0xB6}, {0x42, 0x97}, {0x42, 0x0A}};
    for (int i = 0; i < clicks; ++i) {
        std::vector<Write> c = click_bytes(25, 1);
        w.insert(w.end(), c.begin(), c.end());
    }
    return w;
}

std::vector<std::uint32_t> first_click_reloads() {
    std::vector<std::uint32_t> r = {2711};
    // The first byte of a pair is the low one: 25 then 24 gives 24 * 256 + 25. The last pair is 3
    // and 2, or 0203h, and the final 1 is left waiting.
    for (int v = 25; v >= 3; v -= 2) r.push_back(static_cast<std::uint32_t>((v - 1) << 8 | v));
    return r;
}

std::vector<std::uint32_t> two_click_reloads() {
    std::vector<std::uint32_t> r = first_click_reloads();
    // The 1 left by the first click becomes the low byte and the second click's 25 the high byte,
    // giving 1901h. The pairs then start on even values, ending with 2 and 1 as 0102h, and nothing
    // is left over.
    r.push_back(25 << 8 | 1);
    for (int v = 24; v >= 2; v -= 2) r.push_back(static_cast<std::uint32_t>((v - 1) << 8 | v));
    return r;
}

// A mode word drops a waiting byte, while the latch word 80h leaves it in place. Mode words 96h
// and A6h select one-byte access, so a single write completes the reload, with the other half
// zero: 12h as a high byte gives 1200h. A zero pair counts as 65536, which is also the reload of a
// fresh timer.
INSTANTIATE_TEST_SUITE_P(
    Writes, PcTimerPairing,
    ::testing::Values(
        PairingCase{"tone", {{0x43, 0xB6}, {0x42, 0x97}, {0x42, 0x0A}}, {2711}, 2711, false},
        PairingCase{"lone_byte_waits", {{0x43, 0xB6}, {0x42, 0x97}}, {}, 65536, true},
        PairingCase{"mode_word_restarts_pairing",
                    {{0x43, 0xB6}, {0x42, 0x97}, {0x43, 0xB6}, {0x42, 0x33}, {0x42, 0x01}},
                    {0x0133},
                    0x0133,
                    false},
        PairingCase{"zero_counts_65536",
                    {{0x43, 0xB6}, {0x42, 0x01}, {0x42, 0x00}, {0x42, 0x00}, {0x42, 0x00}},
                    {1, 65536},
                    65536,
                    false},
        PairingCase{"click_after_tone", tone_then_clicks(1), first_click_reloads(), 0x0203, true},
        PairingCase{"second_click_completes_the_odd_byte", tone_then_clicks(2), two_click_reloads(),
                    0x0102, false},
        PairingCase{"low_byte_only_access", {{0x43, 0x96}, {0x42, 0x40}}, {0x40}, 0x40, false},
        PairingCase{"high_byte_only_access", {{0x43, 0xA6}, {0x42, 0x12}}, {0x1200}, 0x1200, false},
        PairingCase{"other_channels_ignored",
                    {{0x43, 0x36}, {0x43, 0x76}, {0x42, 0x10}, {0x42, 0x00}},
                    {0x10},
                    0x10,
                    false},
        PairingCase{"latch_word_keeps_pairing",
                    {{0x42, 0x34}, {0x43, 0x80}, {0x42, 0x12}},
                    {0x1234},
                    0x1234,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PcSpeaker, EveryChangeOfGateDataOrReloadIsStamped) {
    test::TestMachine tm;
    tm.run([] {
        pc::outp(0x43, 0xB6);               // t = 0
        pc::outp(0x42, 0x97);               // 1 us: a lone byte changes nothing yet
        pc::outp(0x42, 0x0A);               // 2 us: reload 2711
        std::uint8_t v = pc::inp(0x61);     // 3 us
        pc::outp(0x61, v | 0x03);           // 4 us: gate and data on
        pc::outp(0x61, (v | 0x03) | 0x80);  // 5 us: acknowledge bit only: no change
        pc::outp(0x61, v | 0x03);           // 6 us: still no change
        pc::outp(0x42, 0x97);               // 7 us
        pc::outp(0x42, 0x0A);               // 8 us: the same reload again: no change
        // Clears bit 1 and keeps bit 0, so the data bit drops while the gate stays on.
        pc::outp(0x61, (v | 0x01) & 0xFD);  // 9 us: data off
    });
    std::vector<pc::SpeakerEvent> events = tm.machine().take_speaker_events();
    // Ten port accesses leave three events. The indexing below depends on this count, hence the
    // assertion that stops the test.
    ASSERT_EQ(events.size(), 3u);
    // A new reload is recorded even while gate and data are both off.
    EXPECT_EQ(events[0].t_ns, 2'000);
    EXPECT_FALSE(events[0].gate);
    EXPECT_FALSE(events[0].data);
    EXPECT_EQ(events[0].reload, 2711u);
    EXPECT_EQ(events[1].t_ns, 4'000);
    EXPECT_TRUE(events[1].gate);
    EXPECT_TRUE(events[1].data);
    EXPECT_EQ(events[2].t_ns, 9'000);
    EXPECT_TRUE(events[2].gate);
    EXPECT_FALSE(events[2].data);
    EXPECT_EQ(events[2].reload, 2711u);
    // Taking the events empties the list, so a second call returns nothing.
    EXPECT_TRUE(tm.machine().take_speaker_events().empty());
}

TEST(PcSpeaker, SystemPortReadsBackWhatWasWritten) {
    test::TestMachine tm;
    tm.run([] {
        EXPECT_EQ(pc::inp(0x61), 0x00);
        pc::outp(0x61, 0x82);
        EXPECT_EQ(pc::inp(0x61), 0x82);
        // Writing 02h after 82h shows that bit 7 can be cleared again and does not stick.
        pc::outp(0x61, 0x02);
        EXPECT_EQ(pc::inp(0x61), 0x02);
        EXPECT_EQ(pc::inp(0x300), 0xFF);  // nothing there
    });
}

}  // namespace
