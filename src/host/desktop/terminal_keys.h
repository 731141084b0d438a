// Keys typed at the terminal, turned into PC key strokes.
//
// A terminal sends characters and escape sequences, not key presses and releases. Each
// character becomes one stroke of the US-layout key that types it (with Shift where the
// character needs it, Ctrl for control characters); escape sequences become the cursor,
// editing and function keys; DEL and BS are Backspace; a lone Esc is the Esc key once no
// further byte has followed it within kLoneEscapeTimeoutNs. Bytes of other characters
// (UTF-8 beyond ASCII) type nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace desktop {

// One key typed at the terminal: a set-1 make code (0xE0xx = extended) and the
// modifiers held around it.
struct TermStroke {
    std::uint16_t code = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;

    friend bool operator==(const TermStroke&, const TermStroke&) = default;
};

inline constexpr std::int64_t kLoneEscapeTimeoutNs = 50'000'000;

class TerminalKeyParser {
  public:
    // Decode `bytes` that arrived at real time now_ns; complete strokes go to `out`.
    void feed(std::span<const std::uint8_t> bytes, std::int64_t now_ns,
              std::vector<TermStroke>& out);
    // A pending lone Esc older than the timeout becomes the Esc key.
    void expire(std::int64_t now_ns, std::vector<TermStroke>& out);
    // When expire() should next be called, if a sequence is pending.
    std::optional<std::int64_t> deadline_ns() const;

  private:
    void feed_byte(std::uint8_t b, std::vector<TermStroke>& out);
    void finish_csi(std::uint8_t final_byte, std::vector<TermStroke>& out);
    void finish_ss3(std::uint8_t final_byte, std::vector<TermStroke>& out);

    enum class State { ground, escape, csi, csi_bracket, ss3, utf8 };
    State state_ = State::ground;
    std::vector<int> params_;
    bool param_started_ = false;
    int utf8_left_ = 0;
    std::int64_t escape_t_ns_ = 0;
};

// The stroke that types an ASCII character on the US layout, or nothing.
std::optional<TermStroke> stroke_for_char(std::uint8_t c);

}  // namespace desktop
