// Keyboard and keyboard controller.
//
// Ports:
//   60h read   the byte in the controller's output buffer. The read empties the buffer;
//              reading again returns the same (last) byte.
//   60h write  a command byte for the keyboard. EDh (set indicators) is answered FAh and
//              makes the keyboard take the next byte as the light pattern (bit 0 Scroll,
//              1 Num, 2 Caps), also answered FAh. Any other byte is answered FAh. A reply
//              script (script_replies) can make the keyboard answer FEh (resend) or
//              nothing instead; such a byte is not taken. Every byte written counts as one
//              command. A reply reaches the output buffer kReplyDelay_ns after the write.
//              An acknowledged EDh stops the keyboard's scanning until the next byte is
//              written: in between no key byte enters the output buffer (they wait in the
//              keyboard, within its kMaxUnsent), so the exchange reads its own replies. The
//              next byte written ends the wait however it is answered (FAh, FEh or not at
//              all). A key byte that was already in the output buffer when EDh was written
//              stays there and is read as the reply.
//   64h read   status: bit 0 output buffer full, bit 1 input buffer full (for
//              kInputBusy_ns after a write to port 60h), bit 2 system flag and bit 4
//              keyboard not inhibited (always set).
//   64h write  controller commands: ignored.
// The keyboard sends set-1 bytes one at a time: a byte enters the output buffer (and
// raises IRQ1) only when the buffer is empty, and at least kByteSerial_ns after the read
// of port 60h that emptied it. Replies go before key bytes. At most kMaxUnsent key bytes
// wait in the keyboard; the rest are dropped. The last key pressed repeats (typematic)
// after kTypematicDelay_ns, 10.9 times a second, until it is released or another key is
// pressed.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "pc/clock.h"

namespace pc {

// What the keyboard answers to the command bytes written to port 60h.
enum class KeyboardReply { ack, resend, none };

class Keyboard {
  public:
    static constexpr std::int64_t kByteSerial_ns = 1 * kMillisecond_ns;
    static constexpr std::int64_t kReplyDelay_ns = 100 * kMicrosecond_ns;
    static constexpr std::int64_t kInputBusy_ns = 50 * kMicrosecond_ns;
    static constexpr std::int64_t kTypematicDelay_ns = 500 * kMillisecond_ns;
    // 10.9 repeats a second: the k-th repeat falls at delay + k * 10^10 / 109 ns.
    static constexpr std::int64_t kTypematicRateNumerator_ns = 10 * kSecond_ns;
    static constexpr std::int64_t kTypematicRateDenominator = 109;
    static constexpr std::size_t kMaxUnsent = 16;

    static constexpr std::uint8_t kStatusOutputFull = 0x01;
    static constexpr std::uint8_t kStatusInputFull = 0x02;
    static constexpr std::uint8_t kStatusSystem = 0x04;
    static constexpr std::uint8_t kStatusNotInhibited = 0x10;

    static constexpr std::uint8_t kSetIndicators = 0xED;
    static constexpr std::uint8_t kAck = 0xFA;
    static constexpr std::uint8_t kResend = 0xFE;

    // --- from the host ---
    void send(std::int64_t t_ns, std::span<const std::uint8_t> bytes);
    void press(std::int64_t t_ns, std::span<const std::uint8_t> make);
    void release(std::int64_t t_ns, std::span<const std::uint8_t> brk);
    void script_replies(KeyboardReply reply, int count);

    // --- machine events ---
    // The time of the next thing the keyboard does by itself, or kNever_ns.
    std::int64_t next_event_ns() const;
    // Do that thing (due at next_event_ns()). Returns true when a byte entered the output
    // buffer, which raises IRQ1.
    bool run_event();

    // --- ports ---
    std::uint8_t read_data(std::int64_t t_ns);
    std::uint8_t read_status(std::int64_t t_ns) const;
    // Returns the light pattern when the byte was taken as one.
    std::optional<std::uint8_t> write_data(std::int64_t t_ns, std::uint8_t value);

    std::uint8_t leds() const { return leds_; }
    bool output_full() const { return output_full_; }
    std::size_t unsent() const { return unsent_.size(); }

  private:
    struct Byte {
        std::uint8_t value;
        std::int64_t ready_ns;
    };
    std::int64_t delivery_ns() const;
    std::int64_t typematic_ns() const;
    void stop_typematic() { repeat_.clear(); }

    std::deque<Byte> unsent_;
    std::deque<Byte> replies_;
    bool output_full_ = false;
    std::uint8_t output_ = 0;
    std::int64_t emptied_ns_ = -kByteSerial_ns;  // when port 60h last emptied the buffer
    std::int64_t input_busy_until_ns_ = 0;

    bool awaiting_pattern_ = false;
    bool scanning_stopped_ = false;  // an acknowledged EDh waits for its next byte
    std::uint8_t leds_ = 0;
    struct ReplyRun {
        KeyboardReply reply;
        int count;
    };
    std::deque<ReplyRun> reply_script_;

    std::vector<std::uint8_t> repeat_;  // make bytes of the key that repeats; empty: none
    std::int64_t repeat_start_ns_ = 0;  // when the key was pressed
    std::int64_t repeat_index_ = 0;     // the next repeat is the repeat_index_-th (from 0)
};

}  // namespace pc
