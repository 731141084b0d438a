// The lock lights: the keyboard exchange of set_lights and its bound, the chaser, and the
// BIOS lock flags set, cleared and restored bit by bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input/lights.h"
#include "sound_support.h"

namespace {

using sound_test::ops;
using sound_test::SoundMachine;
using Ops = std::vector<std::string>;

// Expected after every access to port 60h, reads and writes alike.
constexpr const char* kWait = "wait 2300";

// The traffic of one complete exchange that the keyboard acknowledges.
Ops exchange(const std::string& pattern) {
    // Both the command byte EDh and the pattern must be answered with FAh. The pattern is given as
    // two hex digits, such as "07", because the traffic is compared as text.
    return {"out 60 ED", kWait, "in 60 FA", kWait, "out 60 " + pattern, kWait, "in 60 FA", kWait};
}

// Flattens the parts into one list, so a comparison covers the order across parts and not only
// within each.
Ops concat(std::initializer_list<Ops> parts) {
    Ops all;
    for (const Ops& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Drop the status polls (their number depends on timing) but keep the first one.
Ops without_repeated_polls(const Ops& got) {
    Ops out;
    for (const std::string& op : got) {
        // rfind with position 0 tests for a prefix. Only neighbouring polls collapse, so a poll
        // that comes after some other operation is still seen, and the one kept shows the first
        // value read.
        if (op.rfind("in 64", 0) == 0 && !out.empty() && out.back().rfind("in 64", 0) == 0) {
            continue;
        }
        out.push_back(op);
    }
    return out;
}

struct Traced {
    Ops traffic;
    std::uint8_t leds;
};

// Tracing starts inside run, just before the body, and the lines are taken before run returns, so
// traffic from starting and ending the machine stays out of the result.
template <typename F>
Traced traced(SoundMachine& sm, F body) {
    Traced r;
    sm.tm.run([&] {
        sm.tm.trace_on();
        body();
        r.traffic = without_repeated_polls(ops(sm.tm.trace_lines()));
    });
    r.leds = sm.machine().keyboard_leds();
    return r;
}

TEST(SetLights, SendsCommandThenPatternWithInterruptsOff) {
    SoundMachine sm;
    Traced r = traced(sm, [] { set_lights(7); });
    // The status poll, both bytes and their answers all lie between one cli and one sti.
    EXPECT_EQ(r.traffic, concat({{"cli", "in 64 14"}, exchange("07"), {"sti"}}));
    EXPECT_EQ(r.leds, 7);
    // The chaser steps even for a plain pattern, here from 1 to 2.
    EXPECT_EQ(chaser, 2);
}

TEST(SetLights, PatternsAndTheChaser) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> calls;
        std::vector<std::uint8_t> leds;  // after each call
        std::uint16_t chaser_after;
    };
    // The chaser goes 1, 2, 4 and back to 1, one step per call, and is shown before it steps. In
    // the third row, 7 and 0 move it from 1 to 4 unseen, so 10 shows 4 and leaves 1.
    const Case cases[] = {
        {"chaser runs scroll, num, caps, scroll", {10, 10, 10, 10}, {1, 2, 4, 1}, 2},
        {"any value above 7 shows the chaser", {8, 65535, 11}, {1, 2, 4}, 1},
        {"a plain pattern moves the chaser too", {7, 0, 10}, {7, 0, 4}, 1},
        {"zero turns all off", {7, 0}, {7, 0}, 4},
    };
    for (const Case& c : cases) {
        SoundMachine sm;
        std::vector<std::uint8_t> seen;
        sm.tm.run([&] {
            for (std::uint16_t p : c.calls) {
                set_lights(p);
                seen.push_back(sm.machine().keyboard_leds());
            }
        });
        EXPECT_EQ(seen, c.leds) << c.what;
        EXPECT_EQ(chaser, c.chaser_after) << c.what;
    }
}

TEST(SetLights, ResendRepeatsTheWholeExchange) {
    // FEh to the pattern: the command byte goes again, then the pattern.
    SoundMachine sm;
    // The replies are used in order: the acknowledge answers EDh and the resend request answers
    // the pattern. With the script used up, the keyboard acknowledges again.
    sm.machine().script_replies(pc::KeyboardReply::ack, 1);
    sm.machine().script_replies(pc::KeyboardReply::resend, 1);
    Traced r = traced(sm, [] { set_lights(5); });
    Ops refused = {"out 60 ED", kWait, "in 60 FA", kWait, "out 60 05", kWait, "in 60 FE", kWait};
    // The second try comes without a new status poll and with interrupts still off.
    EXPECT_EQ(r.traffic, concat({{"cli", "in 64 14"}, refused, exchange("05"), {"sti"}}));
    EXPECT_EQ(r.leds, 5);
    // Two tries still count as one call, so the chaser moves a single step.
    EXPECT_EQ(chaser, 2);

    // FEh to the command byte: the command again.
    SoundMachine again;
    again.machine().script_replies(pc::KeyboardReply::resend, 1);
    Traced r2 = traced(again, [] { set_lights(3); });
    EXPECT_EQ(r2.traffic, concat({{"cli", "in 64 14", "out 60 ED", kWait, "in 60 FE", kWait},
                                  exchange("03"),
                                  {"sti"}}));
    EXPECT_EQ(r2.leds, 3);
}

TEST(SetLights, KeyboardThatNeverAcknowledgesIsGivenUp) {
    const pc::KeyboardReply replies[] = {pc::KeyboardReply::resend, pc::KeyboardReply::none};
    for (pc::KeyboardReply reply : replies) {
        {
            SoundMachine sm;
            // Far more replies than the retry bound can use up, so the keyboard never recovers
            // during the call.
            sm.machine().script_replies(reply, 1000);
            Traced r = traced(sm, [] { set_lights(7); });
            const auto commands = std::count(r.traffic.begin(), r.traffic.end(), "out 60 ED");
            // At least two commands show that it does retry, and at most eight that it stops; the
            // exact number is left open.
            EXPECT_GE(commands, 2);
            EXPECT_LE(commands, 8);
            // The pattern may only follow an acknowledged command, so here it is never sent.
            EXPECT_EQ(std::count(r.traffic.begin(), r.traffic.end(), "out 60 07"), 0);
            EXPECT_EQ(r.traffic.back(), "sti");  // interrupts back on
            EXPECT_EQ(r.leds, 0);
            EXPECT_EQ(chaser, 1);  // the chaser does not move
        }
        // Once the keyboard answers again, the lights work as before.
        SoundMachine later;
        // This machine has no scripted replies, and the refusing one ended with the scope above.
        // Two chaser calls show 1 and then 2, so a result of 2 means that both went through.
        later.tm.run([] {
            set_lights(10);
            set_lights(10);
        });
        EXPECT_EQ(later.machine().keyboard_leds(), 2);
    }
}

TEST(SetLights, LightsOffTouchesNoPort) {
    SoundMachine sm;
    run_settings.lights_on = 0;
    // A value other than the usual start of 1, so that a reset would show as well as a step.
    chaser = 4;
    Traced r = traced(sm, [] {
        set_lights(7);
        set_lights(10);
    });
    // Not even cli or sti may appear: the setting is tested before interrupts are touched.
    EXPECT_TRUE(r.traffic.empty());
    EXPECT_EQ(chaser, 4);
    EXPECT_EQ(r.leds, 0);
}

// from and to are the whole BIOS flag byte before and after the routine, so a change to a
// neighbouring bit fails too.
struct FlagCase {
    const char* what;
    void (*routine)();
    std::uint8_t from;
    std::uint8_t to;
};

// Caps is 40h, Num 20h and Scroll 10h. Setting Num in 8Fh gives AFh, and clearing Scroll in 7Fh
// gives 6Fh. The "kept" and "idle" rows start with the bit already as wanted.
const FlagCase FLAG_CASES[] = {
    {"set caps", set_caps_flag, 0x00, 0x40},     {"set caps kept", set_caps_flag, 0xFF, 0xFF},
    {"clear caps", clear_caps_flag, 0xFF, 0xBF}, {"clear caps idle", clear_caps_flag, 0x00, 0x00},
    {"set num", set_num_flag, 0x8F, 0xAF},       {"clear num", clear_num_flag, 0xFF, 0xDF},
    {"set scroll", set_scroll_flag, 0x01, 0x11}, {"clear scroll", clear_scroll_flag, 0x7F, 0x6F},
};

TEST(LockFlags, EachRoutineChangesItsOneBit) {
    for (const FlagCase& c : FLAG_CASES) {
        pc::MachineConfig config;
        config.lock_flags = c.from;
        SoundMachine sm(config);
        Traced r = traced(sm, [&] { c.routine(); });
        EXPECT_EQ(sm.machine().bios_lock_flags(), c.to) << c.what;
        // One read and one write are expected even when the byte does not change.
        EXPECT_EQ(r.traffic, (Ops{"bda read 17 " + sound_test::hex2(c.from),
                                  "bda write 17 " + sound_test::hex2(c.to)}))
            << c.what;
    }
}

TEST(LockFlags, RestoreTakesTheLockBitsOnly) {
    struct Case {
        std::uint8_t now, saved, expected;
    };
    // The result is (now AND 8Fh) OR (saved AND 70h). For 8Ah restoring A5h, the bits kept are 8Ah
    // and the lock bits taken are 20h, which gives AAh.
    const Case cases[] = {
        {0x00, 0x70, 0x70}, {0x8F, 0x70, 0xFF}, {0xFF, 0x00, 0x8F},
        {0x70, 0x8F, 0x00}, {0x20, 0x50, 0x50}, {0x8A, 0xA5, 0xAA},
    };
    for (const Case& c : cases) {
        pc::MachineConfig config;
        config.lock_flags = c.now;
        SoundMachine sm(config);
        Traced r = traced(sm, [&] { restore_lock_flags(c.saved); });
        EXPECT_EQ(sm.machine().bios_lock_flags(), c.expected)
            << sound_test::hex2(c.now) << " restoring " << sound_test::hex2(c.saved);
        // Caps, then Num, then Scroll: one read and one write each, nothing sent to the
        // keyboard.
        ASSERT_EQ(r.traffic.size(), 6u);
        // With the count of six above, this rules out a light update hidden among the flag
        // accesses.
        EXPECT_TRUE(std::none_of(r.traffic.begin(), r.traffic.end(),
                                 [](const std::string& op) { return op.rfind("out", 0) == 0; }));
    }
    // The order shows in the bytes written: from 00h, restoring 70h writes 40h, 60h, 70h.
    pc::MachineConfig config;
    config.lock_flags = 0x00;
    SoundMachine zero(config);
    // Each read returns what the step before has written, so the three bits build up in the same
    // byte.
    Traced r = traced(zero, [] { restore_lock_flags(0x70); });
    EXPECT_EQ(r.traffic, (Ops{"bda read 17 00", "bda write 17 40", "bda read 17 40",
                              "bda write 17 60", "bda read 17 60", "bda write 17 70"}));
}

}  // namespace
