// The speaker's sound of a headless run as a WAV file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pc/expected.h"
#include "pc/machine.h"

namespace headless {

// Synthesises the speaker from its stamped changes up to end_ns and writes 48 kHz 16-bit
// mono WAV; a failure names the file and the fault.
pc::Expected<void> write_sound(std::span<const pc::SpeakerEvent> changes, std::int64_t end_ns,
                               const std::string& path);

}  // namespace headless
