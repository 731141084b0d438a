// The speaker's sound of a headless run as a WAV file, written as the run goes: the changes
// are synthesised a whole second at a time once no later change can reach into that second,
// so memory stays flat however long the run. The header's sizes are filled in at the end,
// so the file must be one that can be sought in (not a pipe).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/expected.h"
#include "pc/machine.h"
#include "pc/speaker_synth.h"
#include "pc/wav.h"

namespace headless {

// The longest run whose sound fits in a WAV file (its sizes are 32-bit), with a second to
// spare for the last call that carries a run past --until.
inline constexpr std::int64_t kLongestWav_ms =
    (std::int64_t{(0xFFFF'FFFFu - 36u) / 2u} / (pc::kSynthRate_hz / 1000)) - 1000;

// Whether `path` can take a WAV: nothing when it can (a regular file, a new file, a device
// that can seek), else why not (a pipe, a socket, a terminal).
pc::Expected<void> check_seekable(const std::string& path);

class SoundFile {
  public:
    // Creates (or replaces) the file; a failure names the file and the fault.
    pc::Expected<void> open(const std::string& path);
    // The speaker's changes taken from the machine at now_ns (every change stamped before
    // now_ns is among them or was given before); the seconds they can no longer change are
    // written.
    void add(std::span<const pc::SpeakerEvent> changes, std::int64_t now_ns);
    // Everything up to end_ns written, the header's sizes filled in, the file closed; the
    // first fault, naming the file.
    pc::Expected<void> finish(std::int64_t end_ns);

  private:
    void render_to(std::int64_t t_ns);

    pc::WavWriter wav_;
    pc::SpeakerSynth synth_{0};
    std::int64_t rendered_ns_ = 0;  // a whole second, or the end
    std::vector<std::int16_t> samples_;
};

}  // namespace headless
