// Programmable interval timer, channel 2 (the speaker's tone generator).
//
// Ports:
//   43h write  mode word. Bits 7-6 select the channel (only 10b = channel 2 is emulated;
//              words for channels 0 and 1 are ignored); bits 5-4 the access mode:
//              00b latch (ignored), 01b low byte only, 10b high byte only, 11b low byte
//              then high byte; bits 3-1 the counting mode (the speaker is always heard as
//              a square wave). A mode word restarts the low/high pairing.
//   42h write  channel 2 reload value, as the access mode says. With low-then-high access
//              a lone byte waits for its pair: the reload changes only when the high byte
//              arrives. A reload of 0 counts 65536.
//   42h read   the low byte of the reload (the count itself is not emulated).
// The output is the square wave of period reload / 1193180 s; port 61h gates it.
#pragma once

#include <cstdint>

namespace pc {

class Timer {
  public:
    static constexpr std::uint8_t kChannelMask = 0xC0;
    static constexpr std::uint8_t kChannel2 = 0x80;
    static constexpr std::uint8_t kAccessMask = 0x30;
    static constexpr std::uint8_t kAccessLatch = 0x00;
    static constexpr std::uint8_t kAccessLow = 0x10;
    static constexpr std::uint8_t kAccessHigh = 0x20;
    static constexpr std::uint8_t kAccessLowHigh = 0x30;

    void write_mode(std::uint8_t value);
    // Returns true when the reload value changed.
    bool write_data(std::uint8_t value);
    std::uint8_t read_data() const { return static_cast<std::uint8_t>(reload_ & 0xFF); }

    // The reload in effect, 1 to 65536.
    std::uint32_t reload() const { return reload_ == 0 ? 65536u : reload_; }
    // A low byte is waiting for its high byte.
    bool waiting_for_high_byte() const { return low_pending_; }

  private:
    bool set_reload(std::uint32_t value);

    std::uint8_t access_ = kAccessLowHigh;
    bool low_pending_ = false;
    std::uint8_t low_byte_ = 0;
    std::uint32_t reload_ = 0;  // as written: 0 means 65536
};

}  // namespace pc
