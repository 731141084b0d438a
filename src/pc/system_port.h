// System control port 61h: the speaker's inputs and the keyboard acknowledge.
//
// Port 61h:
//   bit 0  gate of timer channel 2 (kSpeakerGate)
//   bit 1  speaker data (kSpeakerData): the speaker sounds data AND (gate ? the channel 2
//          square wave : 1)
//   bit 7  keyboard acknowledge (kKeyboardAck): kept as written; the keyboard controller
//          here does not need it (its next byte waits for the read of port 60h)
//   other bits are kept as written. A read returns the byte last written (0 at start).
// Every change of the gate, the data bit or channel 2's reload is recorded as a
// SpeakerEvent stamped with its virtual time; the host takes the events away (or none is
// kept, when the machine was made with SpeakerChanges::dropped).
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

// Whether the speaker's changes are recorded for the host to take (a host that plays or
// writes no sound drops them, so a long run keeps no pile of them).
enum class SpeakerChanges { kept, dropped };

// One change of the speaker's inputs, stamped with virtual time. The speaker sounds
// `data && (gate ? channel 2's square wave of period `reload` / 1193180 s : 1)`.
struct SpeakerEvent {
    std::int64_t t_ns;
    bool gate;             // port 61h bit 0: timer channel 2 gate
    bool data;             // port 61h bit 1: speaker data
    std::uint32_t reload;  // channel 2's reload value (1 to 65536)
};

class SystemPort {
  public:
    static constexpr std::uint8_t kSpeakerGate = 0x01;
    static constexpr std::uint8_t kSpeakerData = 0x02;
    static constexpr std::uint8_t kKeyboardAck = 0x80;

    SystemPort(std::uint32_t reload, SpeakerChanges changes) : reload_(reload), changes_(changes) {}

    std::uint8_t read() const { return value_; }
    void write(std::int64_t t_ns, std::uint8_t value);
    // Timer channel 2 took a new reload value.
    void reload_changed(std::int64_t t_ns, std::uint32_t reload);

    bool gate() const { return (value_ & kSpeakerGate) != 0; }
    bool data() const { return (value_ & kSpeakerData) != 0; }

    std::vector<SpeakerEvent> take_events();

  private:
    void record(std::int64_t t_ns);

    std::uint8_t value_ = 0;
    std::uint32_t reload_;
    SpeakerChanges changes_;
    std::vector<SpeakerEvent> events_;
};

}  // namespace pc
