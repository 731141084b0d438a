// The speaker's sound of a run, rendered and written a second at a time.
#include "host/headless/sound_file.h"

#include <algorithm>
#include <vector>

#include "pc/clock.h"
#include "pc/speaker_synth.h"
#include "pc/wav.h"

namespace headless {
namespace {

constexpr std::int64_t kPiece_ns = pc::kSecond_ns;

}  // namespace

pc::Expected<void> write_sound(std::span<const pc::SpeakerEvent> changes, std::int64_t end_ns,
                               const std::string& path) {
    pc::WavWriter wav;
    if (pc::Expected<void> opened = wav.open(path); !opened) return opened;
    pc::SpeakerSynth synth(0);
    synth.add(changes);
    std::vector<std::int16_t> samples;
    for (std::int64_t t_ns = 0; t_ns < end_ns;) {
        t_ns = std::min(end_ns, t_ns + kPiece_ns);
        samples.clear();
        synth.render_to(t_ns, samples);
        wav.write(samples);
    }
    return wav.finish();
}

}  // namespace headless
