/*
 * Queues a snapshot of all the speaker's inputs when a write changes a speaker bit or
 * reload_changed is called, until the host takes them.
 */
#include "pc/system_port.h"

#include <utility>

namespace pc {

void SystemPort::write(std::int64_t t_ns, std::uint8_t value) {
    constexpr std::uint8_t kSpeakerBits = kSpeakerGate | kSpeakerData;
    bool changed = ((value ^ value_) & kSpeakerBits) != 0;
    // Stored first, because record reads the gate and data bits back from value_.
    value_ = value;
    if (changed) record(t_ns);
}

void SystemPort::reload_changed(std::int64_t t_ns, std::uint32_t reload) {
    reload_ = reload;
    record(t_ns);
}

void SystemPort::record(std::int64_t t_ns) {
    if (changes_ == SpeakerChanges::dropped) return;
    events_.push_back(SpeakerEvent{t_ns, gate(), data(), reload_});
}

std::vector<SpeakerEvent> SystemPort::take_events() {
    return std::exchange(events_, {});
}

}  // namespace pc
