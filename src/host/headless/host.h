// The headless host: virtual time only.
//
// Script events are posted to the machine at their virtual times, shots are taken at theirs,
// and the run ends at --until. The machine's deadline is always the next of those. When the
// program waits for input, time moves straight on to that deadline.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/headless/options.h"
#include "host/headless/script.h"
#include "host/headless/sound_file.h"
#include "pc/expected.h"
#include "pc/machine.h"

namespace headless {

// Thrown from the host when virtual time reaches --until.
struct UntilReached {};

class HeadlessHost final : public pc::Host {
  public:
    // Takes a shot of the display; returns an empty string or the fault.
    using ShotWriter = std::function<pc::Expected<void>(pc::Machine&, const DisplayFile&)>;

    // `keep_sound`: every speaker change is kept for speaker_events(); `sound`, when given,
    // takes them as the run goes (a deadline each virtual second hands them over).
    HeadlessHost(EventSource& events, std::span<const Shot> shots, std::int64_t until_ms,
                 ShotWriter write_shot, bool keep_sound, SoundFile* sound = nullptr);

    void on_deadline(pc::Machine& m) override;
    void on_idle_wait(pc::Machine& m) override;

    // The first deadline, to set before the program starts.
    std::int64_t next_due_ns();

    // The speaker's changes taken from the machine so far (when keeping sound).
    std::vector<pc::SpeakerEvent>& speaker_events() { return speaker_events_; }
    // Faults of shots that could not be written.
    const std::vector<std::string>& faults() const { return faults_; }

  private:
    void post(pc::Machine& m, const ScriptEvent& e);

    EventSource& events_;
    std::span<const Shot> shots_;
    std::size_t next_shot_ = 0;
    std::int64_t until_ns_;
    ShotWriter write_shot_;
    bool keep_sound_;
    SoundFile* sound_;  // not owned; may be null
    std::int64_t next_sound_ns_ = 0;
    std::vector<pc::SpeakerEvent> speaker_events_;
    std::vector<std::string> faults_;
};

}  // namespace headless
