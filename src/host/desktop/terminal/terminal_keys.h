// Keys typed at the terminal, turned into PC key strokes.
//
// A terminal sends characters and escape sequences, not key presses and releases. Each
// character (UTF-8) becomes one stroke of the key that types it on the keyboard layout in
// use (with Shift or AltGr where the character needs it, Ctrl for control characters), so
// a z typed on QWERTZ is the key marked Z; escape sequences become the cursor, editing and
// function keys; DEL and BS are Backspace; a lone Esc is the Esc key once no further byte
// has followed it within kLoneEscapeTimeout_ns. A character no key gives types nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "host/layout/layout.h"
#include "pc/clock.h"
#include "pc/machine.h"

namespace desktop {

// One key typed at the terminal: a set-1 make code (0xE0xx = extended) and the
// modifiers held around it.
struct TermStroke {
    std::uint16_t code = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool altgr = false;

    friend bool operator==(const TermStroke&, const TermStroke&) = default;
};

inline constexpr std::int64_t kLoneEscapeTimeout_ns = 50 * pc::kMillisecond_ns;

class TerminalKeyParser {
  public:
    // The layout characters are typed with (not owned); null or one without BIOS
    // characters: US.
    void set_layout(const layout::Tables* tables) { layout_ = tables; }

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
    char32_t utf8_char_ = 0;
    const layout::Tables* layout_ = nullptr;
    std::int64_t escape_t_ns_ = 0;
};

// The stroke that types an ASCII character on the US layout, or nothing.
std::optional<TermStroke> stroke_for_char(std::uint8_t c);
// The stroke that types a character on `tables`' layout (US when null), or nothing.
std::optional<TermStroke> stroke_for_char(char32_t c, const layout::Tables* tables);

// One stroke to the emulated keyboard: the modifiers pressed, the key pressed and released,
// the modifiers released (at most 8 bytes).
void post_stroke(pc::Machine& m, const TermStroke& s);

// Terminal strokes on their way to the emulated keyboard. A terminal hands over a paste in
// one burst, far more than the keyboard's 16 unsent bytes: the strokes wait here and go on
// one at a time, each once the keyboard has sent every byte before it. Only the terminal's
// strokes wait; the window's keys go straight to the keyboard, which drops a storm's excess
// as a real one does.
class StrokeQueue {
  public:
    static constexpr std::size_t kMaxStrokes = 256;

    // False when the queue is full: the stroke is dropped.
    bool push(const TermStroke& s);
    // The next stroke to the machine, if the keyboard has no unsent byte. True when one went.
    bool feed(pc::Machine& m);
    bool empty() const { return strokes_.empty(); }
    void clear() { strokes_.clear(); }

  private:
    std::deque<TermStroke> strokes_;
};

}  // namespace desktop
