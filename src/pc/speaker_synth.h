// Speaker synthesis: the speaker's stamped changes (SpeakerEvent) turned into 48 kHz mono
// 16-bit PCM, shared by both hosts.
//
// The speaker's level is data && (gate ? channel 2's square wave : 1), 0 or 1. Every change
// of that level, whether from a port 61h write or from an edge of the square wave, is laid
// down as a band-limited step: a windowed-sinc step from a table, placed to a fraction of a
// sample, so that the ultrasonic ends of the sweeps and the inaudible rests do not fold
// back into the audible band. A square wave whose half-period is shorter than a sample
// sounds as its mean level. The result then passes the speaker's own band (a high-pass at
// about 120 Hz and a low-pass at about 4.5 kHz) and the volume.
//
// The square wave: the gate's rising edge starts it high; a new reload value takes effect
// at the next edge, as the timer loads a new count at the end of a half-cycle; with the
// gate low the timer's output stays high.
//
// Rendering is incremental: render_to(t_ns) appends every sample whose time is before t_ns
// and keeps the filters' and the steps' state, so pieces of any size join without a seam.
// The steps need a little look-ahead, so the sound comes out kLatency_ns late (about a
// third of a millisecond): the sample at time t shows the speaker at t - kLatency_ns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "pc/system_port.h"

namespace pc {

inline constexpr int kSynthRate_hz = 48'000;
inline constexpr int kDefaultVolume_percent = 50;

class SpeakerSynth {
  public:
    // Half the width of the step table, in samples; the output's delay.
    static constexpr int kStepHalfWidth = 16;
    static constexpr std::int64_t kLatency_ns =
        std::int64_t{kStepHalfWidth} * 1'000'000'000 / kSynthRate_hz;

    // Sample 0 falls at start_t_ns. The speaker starts off, channel 2 holding 65536.
    explicit SpeakerSynth(std::int64_t start_t_ns = 0, int volume_percent = kDefaultVolume_percent);

    // 0 (silent) to 100; values outside are taken as the nearer end.
    void set_volume(int volume_percent);
    int volume() const { return volume_percent_; }

    // Changes in time order. A change stamped before the time already rendered counts as
    // happening at that time.
    void add(std::span<const SpeakerEvent> events);
    void add(const SpeakerEvent& event);

    // Append the samples from the last rendered one up to (not including) t_ns. Returns how
    // many were appended.
    std::size_t render_to(std::int64_t t_ns, std::vector<std::int16_t>& out);
    // Move on to t_ns without keeping the samples (cheap while the speaker is quiet).
    void skip_to(std::int64_t t_ns);

    // The time of the next sample to be rendered.
    std::int64_t rendered_ns() const;
    std::int64_t samples_rendered() const { return next_sample_; }

    // Nothing sounds: no change pending, no square wave audible, and the filters have
    // settled to silence.
    bool quiet() const;

  private:
    struct Filter {  // one biquad section, direct form I
        double b0, b1, b2, a1, a2;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double run(double x);
    };

    double position_of(std::int64_t t_ns) const;  // in samples since start, with fraction
    void process_until(double pos, std::vector<std::int16_t>* out);
    void emit_until(double pos, std::vector<std::int16_t>* out);
    void emit_one(std::vector<std::int16_t>* out);
    void apply_event(const SpeakerEvent& e, double pos);
    void set_level(double level, double pos);
    void step(double delta, double pos);
    double square_level() const;
    double level_now() const;
    void set_half_period(std::uint32_t reload);

    std::int64_t start_ns_;
    int volume_percent_;
    double gain_ = 0;

    std::deque<SpeakerEvent> pending_;

    // the speaker's inputs
    bool gate_ = false;
    bool data_ = false;
    std::uint32_t reload_ = 65536;
    // the square wave (while the gate is high)
    bool square_high_ = true;
    bool square_fast_ = false;  // half-period under a sample: heard as its mean
    double half_period_ = 0;    // samples, for the reload in effect
    std::uint32_t next_reload_ = 65536;
    double next_edge_ = 0;  // sample position of the next square edge
    double level_ = 0;      // the level laid down so far

    // steps in flight: ring buffers indexed by sample number
    static constexpr std::size_t kRing = 64;
    static_assert(kRing >= 2 * kStepHalfWidth + 2 && (kRing & (kRing - 1)) == 0);
    double residual_[kRing] = {};  // band-limited step minus the plain step
    double jump_[kRing] = {};      // plain steps, taken into `running_` at their sample
    double running_ = 0;           // the plain level at the next sample
    std::int64_t next_sample_ = 0;
    std::int64_t busy_until_ = 0;  // first sample after which no step is in flight

    Filter high_pass_;
    Filter low_pass_[2];
};

// A whole recording: every change, rendered from start_t_ns up to end_t_ns.
std::vector<std::int16_t> synthesize(std::span<const SpeakerEvent> events, std::int64_t start_t_ns,
                                     std::int64_t end_t_ns,
                                     int volume_percent = kDefaultVolume_percent);

}  // namespace pc
