// Speaker synthesis: pitch, silence above the band, no folding of ultrasonic toggles,
// rendering in pieces, volume, and the sweeps as the real primitives make them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pc/speaker_synth.h"
#include "sound/speaker.h"
#include "sound_support.h"

namespace {

using pc::SpeakerEvent;
using pc::SpeakerSynth;
using Samples = std::vector<std::int16_t>;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kUs = 1'000;
constexpr double kRate = pc::kSynthRate_hz;

std::size_t at_ms(double ms) {
    return static_cast<std::size_t>(ms * kRate / 1000.0);
}

// Frequency from the rising zero crossings in [from_ms, to_ms), placed between samples.
double frequency(const Samples& s, double from_ms, double to_ms) {
    std::vector<double> crossings;
    for (std::size_t i = std::max<std::size_t>(at_ms(from_ms), 1); i < at_ms(to_ms); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            double a = s[i - 1], b = s[i];
            crossings.push_back(static_cast<double>(i - 1) + (-a) / (b - a));
        }
    }
    if (crossings.size() < 2) return 0.0;
    return (static_cast<double>(crossings.size()) - 1.0) * kRate /
           (crossings.back() - crossings.front());
}

int peak(const Samples& s, double from_ms, double to_ms) {
    int p = 0;
    for (std::size_t i = at_ms(from_ms); i < std::min(at_ms(to_ms), s.size()); ++i) {
        p = std::max(p, std::abs(static_cast<int>(s[i])));
    }
    return p;
}

SpeakerEvent on(std::int64_t t_ns, std::uint32_t reload) {
    return {t_ns, true, true, reload};
}
SpeakerEvent off(std::int64_t t_ns, std::uint32_t reload) {
    return {t_ns, false, false, reload};
}

// The speaker's data bit toggled every half_ns from 0 to end_ns, gate off.
std::vector<SpeakerEvent> toggles(std::int64_t half_ns, std::int64_t end_ns) {
    std::vector<SpeakerEvent> e;
    bool data = false;
    for (std::int64_t t = 0; t < end_ns; t += half_ns) {
        data = !data;
        e.push_back({t, false, data, 65536});
    }
    e.push_back({end_ns, false, false, 65536});
    return e;
}

TEST(SpeakerSynth, ToneSoundsAtTheCountersPitch) {
    struct Case {
        std::uint32_t reload;
    };
    const Case cases[] = {{5399}, {2711}, {1207}, {515}};  // 221, 440, 988, 2317 Hz
    for (const Case& c : cases) {
        const SpeakerEvent e[] = {on(0, c.reload)};
        Samples s = pc::synthesize(e, 0, 1000 * kMs);
        ASSERT_EQ(s.size(), 48000u);
        const double expected = 1193180.0 / c.reload;
        EXPECT_NEAR(frequency(s, 200, 1000), expected, expected * 0.002) << c.reload;
        EXPECT_GT(peak(s, 200, 1000), 4000) << c.reload;
    }
}

TEST(SpeakerSynth, RestAboveTheBandIsSilent) {
    const SpeakerEvent tone[] = {on(0, 2711)};
    const SpeakerEvent rest[] = {on(0, 1193180 / REST_HZ)};
    const int tone_peak = peak(pc::synthesize(tone, 0, 500 * kMs), 100, 500);
    const int rest_peak = peak(pc::synthesize(rest, 0, 500 * kMs), 50, 500);
    EXPECT_LT(rest_peak * 300, tone_peak) << rest_peak << " against " << tone_peak;
}

TEST(SpeakerSynth, UltrasonicTogglesDoNotFoldIntoTheBand) {
    // Toggles 11 us apart (45 kHz) would alias to about 3 kHz if sampled plainly; the
    // band-limited steps leave only their mean, which the high-pass removes.
    const SpeakerEvent tone[] = {on(0, 2711)};
    const int tone_peak = peak(pc::synthesize(tone, 0, 500 * kMs), 100, 500);
    for (std::int64_t half_ns : {11 * kUs, 17 * kUs}) {
        Samples s = pc::synthesize(toggles(half_ns, 300 * kMs), 0, 300 * kMs);
        EXPECT_LT(peak(s, 50, 290) * 100, tone_peak) << half_ns;
    }
    // A counter square wave far above the sample rate sounds as its mean.
    const SpeakerEvent fast[] = {on(0, 20)};
    EXPECT_LT(peak(pc::synthesize(fast, 0, 300 * kMs), 50, 300) * 100, tone_peak);
}

TEST(SpeakerSynth, SteadyLevelDecaysToSilence) {
    // Data on with the gate off: a single step, which the speaker's high-pass lets fade.
    const SpeakerEvent e[] = {{0, false, true, 65536}};
    Samples s = pc::synthesize(e, 0, 300 * kMs);
    EXPECT_GT(peak(s, 0, 5), 1000);
    EXPECT_LE(peak(s, 100, 300), 1);
}

// A few notes with gaps, a change of pitch while sounding, and a burst of toggles.
std::vector<SpeakerEvent> busy_sequence() {
    std::vector<SpeakerEvent> e = {
        on(3 * kMs, 2711),    off(50 * kMs, 2711), on(61 * kMs, 1207), {90 * kMs, true, true, 5399},
        off(130 * kMs, 5399), on(200 * kMs, 59),   off(240 * kMs, 59)};
    for (SpeakerEvent t : toggles(120 * kUs, 40 * kMs)) {
        t.t_ns += 260 * kMs;
        e.push_back(t);
    }
    return e;
}

TEST(SpeakerSynth, PiecesJoinWithoutASeam) {
    const std::vector<SpeakerEvent> events = busy_sequence();
    const Samples whole = pc::synthesize(events, 0, 400 * kMs);

    // Events handed over as the machine would, just before each piece is rendered, in
    // pieces of uneven sizes (down to less than a sample).
    SpeakerSynth synth(0);
    Samples pieces;
    std::size_t next = 0;
    std::int64_t t = 0;
    const std::int64_t steps[] = {7 * kUs, 1 * kMs, 10'667, 13 * kMs, 3, 2 * kMs + 501};
    for (int i = 0; t < 400 * kMs; ++i) {
        t = std::min(t + steps[i % 6], 400 * kMs);
        while (next < events.size() && events[next].t_ns < t) synth.add(events[next++]);
        synth.render_to(t, pieces);
    }
    EXPECT_EQ(pieces, whole);
}

TEST(SpeakerSynth, SkippingKeepsTheSoundThatFollows) {
    const std::vector<SpeakerEvent> events = busy_sequence();
    const Samples whole = pc::synthesize(events, 0, 400 * kMs);
    // Skipped while quiet (before the first note), and while a note sounds.
    for (std::int64_t skip_ns : {2 * kMs, 70 * kMs + 123}) {
        SpeakerSynth synth(0);
        synth.add(events);
        synth.skip_to(skip_ns);
        const auto skipped = static_cast<std::size_t>(synth.samples_rendered());
        Samples rest;
        synth.render_to(400 * kMs, rest);
        ASSERT_EQ(skipped + rest.size(), whole.size()) << skip_ns;
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(),
                               whole.begin() + static_cast<std::ptrdiff_t>(skipped)))
            << skip_ns;
    }
}

TEST(SpeakerSynth, VolumeScalesAndIsBounded) {
    const SpeakerEvent e[] = {on(0, 2711)};
    const Samples half = pc::synthesize(e, 0, 300 * kMs, 50);
    const Samples full = pc::synthesize(e, 0, 300 * kMs, 100);
    const Samples none = pc::synthesize(e, 0, 300 * kMs, 0);
    EXPECT_NEAR(static_cast<double>(peak(full, 100, 300)) / peak(half, 100, 300), 2.0, 0.01);
    EXPECT_EQ(peak(none, 0, 300), 0);

    SpeakerSynth synth(0);
    EXPECT_EQ(synth.volume(), pc::kDefaultVolume_percent);
    synth.set_volume(250);
    EXPECT_EQ(synth.volume(), 100);
    synth.set_volume(-3);
    EXPECT_EQ(synth.volume(), 0);
}

TEST(SpeakerSynth, QuietOnlyWhenNothingSounds) {
    SpeakerSynth synth(0);
    Samples out;
    EXPECT_TRUE(synth.quiet());
    synth.add(on(1 * kMs, 2711));
    EXPECT_FALSE(synth.quiet());
    synth.render_to(50 * kMs, out);
    EXPECT_FALSE(synth.quiet());
    synth.add(off(50 * kMs, 2711));
    synth.render_to(60 * kMs, out);
    EXPECT_FALSE(synth.quiet());  // the filters still ring
    synth.render_to(400 * kMs, out);
    EXPECT_TRUE(synth.quiet());
    // A rest's inaudible square counts as quiet too.
    synth.add(on(400 * kMs, 20));
    synth.render_to(700 * kMs, out);
    EXPECT_TRUE(synth.quiet());
}

TEST(SpeakerSynth, CountsSamplesByTimeAndToleratesLateStamps) {
    SpeakerSynth synth(5 * kMs);
    Samples out;
    EXPECT_EQ(synth.render_to(1005 * kMs, out), 48000u);
    EXPECT_EQ(synth.render_to(1505 * kMs, out), 24000u);
    EXPECT_EQ(synth.render_to(1505 * kMs, out), 0u);
    // A change stamped before the samples already made sounds from now on.
    synth.add(on(100 * kMs, 2711));
    EXPECT_EQ(synth.render_to(2005 * kMs, out), 24000u);
    EXPECT_GT(peak(out, 1600, 2000), 4000);
    EXPECT_GE(synth.rendered_ns(), 2005 * kMs);
}

// The sound of a primitive run on the virtual PC.
template <typename F>
Samples recorded(F body, std::int64_t& end_ns) {
    sound_test::SoundMachine sm;
    std::vector<SpeakerEvent> events;
    std::int64_t start = 0;
    sm.tm.run([&] {
        start = sm.machine().now_ns();
        body();
        end_ns = sm.machine().now_ns() - start;
        events = sm.machine().take_speaker_events();
    });
    return pc::synthesize(events, start, start + end_ns + 50 * kMs);
}

TEST(SpeakerSynth, MatchedLetterSweepRises) {
    std::int64_t length_ns = 0;
    Samples s = recorded([] { sweep(200, 3, 1); }, length_ns);
    EXPECT_NEAR(static_cast<double>(length_ns) / kMs, 81.5, 1.0);
    const double early = frequency(s, 2, 22);
    const double late = frequency(s, 52, 72);
    EXPECT_GT(early, 550);
    EXPECT_GT(late, early * 1.4) << early << " then " << late;
}

TEST(SpeakerSynth, WarbleFallsThenRises) {
    std::int64_t length_ns = 0;
    Samples s = recorded(
        [] {
            sweep(25, 100, 5);
            sweep(100, 25, 5);
        },
        length_ns);
    const double start = frequency(s, 1, 15);
    const double middle = frequency(s, 80, 110);
    const double end = frequency(s, 175, 189);
    EXPECT_GT(start, middle * 1.8) << start << " " << middle;
    EXPECT_GT(end, middle * 1.8) << end << " " << middle;
}

}  // namespace
