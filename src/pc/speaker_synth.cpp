/*
 * Turns queued speaker events into PCM by walking time in sample positions. process_until takes
 * the earlier of the next event and the next square-wave edge, emits the samples up to it, then
 * updates the state and lays any change of level into two ring buffers through set_level and step.
 * emit_one drains those rings one sample at a time through the high-pass, the two low-pass
 * sections and the gain. Samples up to a position must be emitted before a step is placed there,
 * so that the step lands in slots still ahead.
 */
#include "pc/speaker_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "pc/clock.h"

namespace pc {

namespace {

constexpr double kSampleRate = kSynthRate_hz;
constexpr double kNsPerSample = 1e9 / kSampleRate;

// The band-limited step: the running integral of a Blackman-windowed sinc with its cutoff
// at 15 kHz, 2 * kStepHalfWidth samples wide, tabled at kPhases points per sample.
constexpr double kStepCutoff_hz = 15'000.0;
constexpr int kPhases = 64;
constexpr int kHalf = SpeakerSynth::kStepHalfWidth;
// The integral has 2 * 16 * 64 + 1 = 2049 points. The extra one lets step interpolate when pos is
// a whole sample: i is then 64, and k = 31 reads entries 2048 and 2049.
constexpr int kTableSize = 2 * kHalf * kPhases + 2;

// The speaker's band and the loudness of volume 100 for a step of the whole level.
constexpr double kHighPass_hz = 120.0;
constexpr double kLowPass_hz = 4500.0;
constexpr double kFullScale = 30'000.0;
// Below this the filters count as settled (well under one step of the output).
constexpr double kSettled = 1e-5;

using StepTable = std::array<double, kTableSize>;

StepTable make_step_table() {
    StepTable table{};
    const double fc = kStepCutoff_hz / kSampleRate;  // cycles per sample
    const double width = 2.0 * kHalf;
    auto impulse = [&](double x) {  // x in samples from the centre, -kHalf..kHalf
        double arg = 2.0 * fc * x;
        // The sub-steps land on x = 0 exactly, where the quotient would be 0/0; one NaN there
        // would spread through sum into the whole table.
        double sinc = std::abs(arg) < 1e-12
                          ? 1.0
                          : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
        double u = (x + kHalf) / width;
        double window = 0.42 - 0.5 * std::cos(2.0 * std::numbers::pi * u) +
                        0.08 * std::cos(4.0 * std::numbers::pi * u);
        return 2.0 * fc * sinc * window;
    };
    // Trapezoid integration at eight sub-steps per table point.
    constexpr int kSub = 8;
    const double dx = 1.0 / (kPhases * kSub);
    double sum = 0.0;
    table[0] = 0.0;
    for (int i = 1; i <= 2 * kHalf * kPhases; ++i) {
        for (int s = 0; s < kSub; ++s) {
            double x0 = -kHalf + ((i - 1) * kSub + s) * dx;
            sum += 0.5 * (impulse(x0) + impulse(x0 + dx)) * dx;
        }
        table[i] = sum;
    }
    // Scaling by the final sum makes entry 2048 exactly 1, so the faded-in part of a step ends at
    // the same height as the plain jump that replaces it.
    for (int i = 0; i <= 2 * kHalf * kPhases; ++i) table[i] /= sum;
    table[kTableSize - 1] = 1.0;
    return table;
}

const StepTable& step_table() {
    static const StepTable kTable = make_step_table();
    return kTable;
}

// Already divided by a0, with a1 and a2 signed for run to subtract. The constructor passes them to
// Filter by position.
struct Coefficients {
    double b0, b1, b2, a1, a2;
};

Coefficients low_pass(double freq_hz, double q) {
    double w0 = 2.0 * std::numbers::pi * freq_hz / kSampleRate;
    double alpha = std::sin(w0) / (2.0 * q);
    double c = std::cos(w0);
    double a0 = 1.0 + alpha;
    return {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0,
            (1.0 - alpha) / a0};
}

// The three b terms sum to zero, so a steady level, even a constant 1, decays to silence; low_pass
// passes it with gain 1.
Coefficients high_pass(double freq_hz, double q) {
    double w0 = 2.0 * std::numbers::pi * freq_hz / kSampleRate;
    double alpha = std::sin(w0) / (2.0 * q);
    double c = std::cos(w0);
    double a0 = 1.0 + alpha;
    return {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0,
            (1.0 - alpha) / a0};
}

}  // namespace

double SpeakerSynth::Filter::run(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

SpeakerSynth::SpeakerSynth(std::int64_t start_t_ns, int volume_percent)
    : start_ns_(start_t_ns), volume_percent_(0) {
    set_volume(volume_percent);
    set_half_period(reload_);
    auto make = [](Coefficients c) { return Filter{c.b0, c.b1, c.b2, c.a1, c.a2}; };
    high_pass_ = make(high_pass(kHighPass_hz, std::numbers::sqrt2 / 2.0));
    // A fourth-order Butterworth low-pass as two sections.
    low_pass_[0] = make(low_pass(kLowPass_hz, 0.54119610));
    low_pass_[1] = make(low_pass(kLowPass_hz, 1.30656296));
    (void)step_table();
}

void SpeakerSynth::set_volume(int volume_percent) {
    volume_percent_ = std::clamp(volume_percent, 0, 100);
    gain_ = kFullScale * volume_percent_ / 100.0;
}

void SpeakerSynth::add(std::span<const SpeakerEvent> events) {
    pending_.insert(pending_.end(), events.begin(), events.end());
}

void SpeakerSynth::add(const SpeakerEvent& event) {
    pending_.push_back(event);
}

double SpeakerSynth::position_of(std::int64_t t_ns) const {
    return static_cast<double>(t_ns - start_ns_) / kNsPerSample;
}

std::int64_t SpeakerSynth::rendered_ns() const {
    return start_ns_ +
           static_cast<std::int64_t>(std::ceil(static_cast<double>(next_sample_) * kNsPerSample));
}

std::size_t SpeakerSynth::render_to(std::int64_t t_ns, std::vector<std::int16_t>& out) {
    std::size_t before = out.size();
    process_until(position_of(t_ns), &out);
    return out.size() - before;
}

void SpeakerSynth::skip_to(std::int64_t t_ns) {
    double end = position_of(t_ns);
    bool nothing_due = pending_.empty() || position_of(pending_.front().t_ns) >= end;
    // quiet can hold with the gate high and the data bit low, but the square wave's edges must
    // still be stepped through then to keep its phase and reload. With the gate low, moving the
    // sample counter is enough.
    if (!gate_ && nothing_due && quiet()) {
        auto target = static_cast<std::int64_t>(std::ceil(end));
        if (target > next_sample_) next_sample_ = target;
        return;
    }
    process_until(end, nullptr);
}

bool SpeakerSynth::quiet() const {
    if (!pending_.empty() || next_sample_ < busy_until_) return false;
    if (gate_ && data_ && !square_fast_) return false;
    auto settled = [](const Filter& f) {
        // The inputs need only be constant, not zero: with the data bit set and the gate low, the
        // high-pass sees a steady 1.
        return std::abs(f.y1) < kSettled && std::abs(f.y2) < kSettled &&
               std::abs(f.x1 - f.x2) < kSettled;
    };
    return settled(high_pass_) && settled(low_pass_[0]) && settled(low_pass_[1]);
}

void SpeakerSynth::set_half_period(std::uint32_t reload) {
    half_period_ =
        static_cast<double>(reload) / static_cast<double>(kTimerInput_hz) / 2.0 * kSampleRate;
    // At an input clock of 1193180 Hz, reload 49 gives 0.986 samples and counts as fast, while 50
    // gives 1.006 and keeps its edges.
    square_fast_ = half_period_ < 1.0;
}

double SpeakerSynth::square_level() const {
    if (square_fast_) return 0.5;
    return square_high_ ? 1.0 : 0.0;
}

double SpeakerSynth::level_now() const {
    if (!data_) return 0.0;
    return gate_ ? square_level() : 1.0;
}

void SpeakerSynth::process_until(double end, std::vector<std::int16_t>* out) {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    for (;;) {
        double event_pos = pending_.empty() ? kNone : position_of(pending_.front().t_ns);
        double edge_pos = (gate_ && !square_fast_) ? next_edge_ : kNone;
        if (std::min(event_pos, edge_pos) >= end) break;
        // On a tie the edge goes first, with the old inputs, so a reload stamped at that very
        // moment waits for the following edge.
        if (edge_pos <= event_pos) {
            double pos = next_edge_;
            emit_until(pos, out);
            square_high_ = !square_high_;
            if (next_reload_ != reload_) {
                reload_ = next_reload_;
                set_half_period(reload_);
            }
            next_edge_ = pos + half_period_;
            set_level(level_now(), pos);
        } else {
            SpeakerEvent e = pending_.front();
            pending_.pop_front();
            // A late event is moved to the last emitted sample, so its step starts at
            // next_sample_. An earlier position would write into slots already drained, which come
            // round again 64 samples later.
            double pos = std::max(event_pos, static_cast<double>(next_sample_ - 1));
            emit_until(pos, out);
            apply_event(e, pos);
        }
    }
    // The samples before `end`.
    while (static_cast<double>(next_sample_) < end) emit_one(out);
}

void SpeakerSynth::apply_event(const SpeakerEvent& e, double pos) {
    // With the gate low, or during a slow wave, the value just waits here: for the next rising
    // edge, or for the next square edge in process_until.
    next_reload_ = std::clamp<std::uint32_t>(e.reload, 1, 65536);
    if (e.gate && !gate_) {
        // The gate's rising edge starts the square wave high with the reload in effect.
        reload_ = next_reload_;
        set_half_period(reload_);
        square_high_ = true;
        next_edge_ = pos + half_period_;
    } else if (e.gate && square_fast_ && next_reload_ != reload_) {
        // No edge to wait for: a slower wave starts at once.
        reload_ = next_reload_;
        set_half_period(reload_);
        square_high_ = true;
        next_edge_ = pos + half_period_;
    }
    // Set after the tests above, which need the old gate_ to see a rising edge, and before
    // level_now, which reads both.
    gate_ = e.gate;
    data_ = e.data;
    set_level(level_now(), pos);
}

void SpeakerSynth::set_level(double level, double pos) {
    if (level == level_) return;
    step(level - level_, pos);
    level_ = level;
}

// Lay down a band-limited step of `delta` at sample position pos: it touches the samples
// after pos, the last 2 * kHalf of them following the table, the rest the plain level.
void SpeakerSynth::step(double delta, double pos) {
    const StepTable& table = step_table();
    // For pos = 10.25, first is 11, x0 is 0.75 and i is 48, so samples 11 to 42 read entries 48,
    // 112 and so on to 2032, and the jump lands on sample 43.
    auto first = static_cast<std::int64_t>(std::floor(pos)) + 1;
    // Centre of the step, delayed by kHalf samples: x runs from first - centre.
    double x0 = static_cast<double>(first) - pos;  // in (0, 1]
    double f = x0 * kPhases;
    auto i = static_cast<int>(f);
    double frac = f - i;
    for (int k = 0; k < 2 * kHalf; ++k) {
        int at = i + k * kPhases;
        double h = table[at] + frac * (table[at + 1] - table[at]);
        residual_[static_cast<std::size_t>(first + k) & (kRing - 1)] += delta * h;
    }
    jump_[static_cast<std::size_t>(first + 2 * kHalf) & (kRing - 1)] += delta;
    busy_until_ = std::max(busy_until_, first + 2 * kHalf + 1);
}

// Emit every sample up to and including position pos.
void SpeakerSynth::emit_until(double pos, std::vector<std::int16_t>* out) {
    while (static_cast<double>(next_sample_) <= pos) emit_one(out);
}

void SpeakerSynth::emit_one(std::vector<std::int16_t>* out) {
    auto slot = static_cast<std::size_t>(next_sample_) & (kRing - 1);
    running_ += jump_[slot];
    double v = running_ + residual_[slot];
    // Cleared so that the slot starts from zero when the sample 64 places later reuses it.
    jump_[slot] = 0.0;
    residual_[slot] = 0.0;
    // The filters run even when the samples are discarded, so their state matches the time
    // reached.
    v = high_pass_.run(v);
    v = low_pass_[0].run(v);
    v = low_pass_[1].run(v);
    if (out != nullptr) {
        double s = std::clamp(std::round(v * gain_), -32768.0, 32767.0);
        out->push_back(static_cast<std::int16_t>(s));
    }
    ++next_sample_;
}

std::vector<std::int16_t> synthesize(std::span<const SpeakerEvent> events, std::int64_t start_t_ns,
                                     std::int64_t end_t_ns, int volume_percent) {
    SpeakerSynth synth(start_t_ns, volume_percent);
    synth.add(events);
    std::vector<std::int16_t> out;
    // A negative span must not reach the cast to size_t; render_to then adds nothing and the
    // result is empty.
    if (end_t_ns > start_t_ns) {
        out.reserve(static_cast<std::size_t>(
            static_cast<double>(end_t_ns - start_t_ns) / kNsPerSample + 2.0));
    }
    synth.render_to(end_t_ns, out);
    return out;
}

}  // namespace pc
