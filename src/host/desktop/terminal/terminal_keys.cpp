/*
 * Decodes the bytes a terminal sends into key strokes and plays them on the emulated keyboard. A
 * state machine takes one byte at a time and keeps its state between calls, so an escape sequence
 * or UTF-8 character may be split across reads. Characters are looked up in the US tables here or
 * in the layout that was set, and sequences in the key tables. Finished strokes are appended to
 * the caller's vector. Time matters only for a bare Esc, so the caller has to come back with
 * expire() by the time deadline_ns() gives. A separate queue holds strokes until the keyboard can
 * take them.
 */
#include "host/desktop/terminal/terminal_keys.h"

#include <array>

#include "host/desktop/keyboard/keymap.h"

namespace desktop {

namespace {

constexpr std::uint16_t kEsc = 0x01;
constexpr std::uint16_t kBackspace = 0x0E;
constexpr std::uint16_t kTab = 0x0F;
constexpr std::uint16_t kEnter = 0x1C;
constexpr std::uint16_t kSpace = 0x39;
constexpr std::uint16_t kUp = 0xE048, kDown = 0xE050, kLeft = 0xE04B, kRight = 0xE04D;
constexpr std::uint16_t kHome = 0xE047, kEnd = 0xE04F, kPgUp = 0xE049, kPgDn = 0xE051;
constexpr std::uint16_t kIns = 0xE052, kDel = 0xE053;
// F11 and F12 do not follow F10 in code (0x44, then 0x57), so function keys are picked by index
// here and not by adding to F1's code.
constexpr std::array<std::uint16_t, 12> kF = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
                                              0x41, 0x42, 0x43, 0x44, 0x57, 0x58};

// Letters a-z on the US layout.
constexpr std::array<std::uint8_t, 26> kLetters = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct CharKey {
    char plain;
    char shifted;
    std::uint8_t code;
};

// Searched in order, with the plain character tested before the shifted one. Space has the same
// character in both places and so comes out without Shift.
constexpr CharKey kSymbols[] = {
    {'1', '!', 0x02},  {'2', '@', 0x03},   {'3', '#', 0x04},  {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07},  {'7', '&', 0x08},   {'8', '*', 0x09},  {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C},  {'=', '+', 0x0D},   {'[', '{', 0x1A},  {']', '}', 0x1B}, {';', ':', 0x27},
    {'\'', '"', 0x28}, {'`', '~', 0x29},   {'\\', '|', 0x2B}, {',', '<', 0x33}, {'.', '>', 0x34},
    {'/', '?', 0x35},  {' ', ' ', kSpace},
};

// The key of a "CSI n ~" sequence.
std::optional<std::uint16_t> tilde_key(int n) {
    // The numbering skips 16 and 22, hence the two offsets: 15 gives kF[4], which is F5, and 17
    // gives kF[5], which is F6. Home and End each have two numbers because terminals differ.
    switch (n) {
        case 1:
        case 7:
            return kHome;
        case 2:
            return kIns;
        case 3:
            return kDel;
        case 4:
        case 8:
            return kEnd;
        case 5:
            return kPgUp;
        case 6:
            return kPgDn;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return kF[static_cast<std::size_t>(n - 11)];
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return kF[static_cast<std::size_t>(n - 12)];
        case 23:
            return kF[10];
        case 24:
            return kF[11];
        default:
            return std::nullopt;
    }
}

// Cursor keys and Home/End by their final letter (CSI and SS3 alike), F1-F4 by SS3's P-S.
std::optional<std::uint16_t> letter_key(std::uint8_t final_byte) {
    switch (final_byte) {
        case 'A':
            return kUp;
        case 'B':
            return kDown;
        case 'C':
            return kRight;
        case 'D':
            return kLeft;
        case 'H':
            return kHome;
        case 'F':
            return kEnd;
        case 'P':
            return kF[0];
        case 'Q':
            return kF[1];
        case 'R':
            return kF[2];
        case 'S':
            return kF[3];
        default:
            return std::nullopt;
    }
}

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4).
TermStroke with_modifiers(std::uint16_t code, int modifier_param) {
    TermStroke s{code};
    // 0 and 1 both mean no modifier, which covers an empty parameter. For example 6 leaves bits 5,
    // Shift and Ctrl. Bits above 4 are ignored.
    if (modifier_param >= 2) {
        const int bits = modifier_param - 1;
        s.shift = (bits & 1) != 0;
        s.alt = (bits & 2) != 0;
        s.ctrl = (bits & 4) != 0;
    }
    return s;
}

}  // namespace

std::optional<TermStroke> stroke_for_char(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return TermStroke{kLetters[c - 'a']};
    if (c >= 'A' && c <= 'Z') return TermStroke{kLetters[c - 'A'], true};
    for (const auto& k : kSymbols) {
        if (c == static_cast<std::uint8_t>(k.plain)) return TermStroke{k.code};
        if (c == static_cast<std::uint8_t>(k.shifted)) return TermStroke{k.code, true};
    }
    // These cases have to come before the Ctrl range below: 0x08, 0x09, 0x0A and 0x0D lie inside
    // it and would otherwise become Ctrl with H, I, J and M.
    switch (c) {
        case '\r':
        case '\n':
            return TermStroke{kEnter};
        case '\t':
            return TermStroke{kTab};
        case 0x7F:
        case 0x08:
            return TermStroke{kBackspace};
        case 0x1B:
            return TermStroke{kEsc};
        case 0x00:
            // The control characters outside the letter range: NUL is Ctrl+Space, 0x1C is Ctrl
            // with the backslash key and 0x1D is Ctrl with the ] key.
            return TermStroke{kSpace, false, true};
        case 0x1C:
            return TermStroke{0x2B, false, true};
        case 0x1D:
            return TermStroke{0x1B, false, true};
        default:
            break;
    }
    // Control characters count from A: 0x03 takes kLetters[2], the C key, with Ctrl.
    if (c >= 0x01 && c <= 0x1A) return TermStroke{kLetters[c - 1], false, true};
    return std::nullopt;
}

std::optional<TermStroke> stroke_for_char(char32_t c, const layout::Tables* tables) {
    if (tables == nullptr || !tables->bios) {
        // Checked before the cast, which keeps only the low 8 bits: U+0141 would otherwise turn
        // into 0x41 and type an A.
        if (c >= 0x80) return std::nullopt;
        return stroke_for_char(static_cast<std::uint8_t>(c));
    }
    if (c >= 0x01 && c <= 0x1A) {
        // Ctrl and the key of the letter on this layout.
        auto s = stroke_for_char(static_cast<char32_t>(U'a' + c - 1), tables);
        if (!s) return std::nullopt;
        return TermStroke{s->code, false, true};
    }
    if (c < 0x20 || c == 0x7F) return stroke_for_char(static_cast<std::uint8_t>(c));
    const auto stroke = layout::stroke_for(*tables, c);
    if (!stroke) return std::nullopt;
    TermStroke t{stroke->scan, stroke->shift, false, false, stroke->altgr};
    // A capital found by its small letter's key: Shift gives it.
    const std::uint8_t plain = tables->bios->keys[stroke->scan].plain;
    // Shift is added only if c is a capital letter and the key's unshifted character has a
    // different upper case, so is itself a small letter. Both tests are needed: a character
    // without case is also its own upper case and has to keep the stroke as found.
    if (!t.shift && !t.altgr && stroke->scan != 0x39 && layout::unicode_upper(c) == c &&
        layout::is_letter(c) && plain != 0 && layout::cp437_upper(plain) != plain)
        t.shift = true;
    return t;
}

void TerminalKeyParser::feed(std::span<const std::uint8_t> bytes, std::int64_t now_ns,
                             std::vector<TermStroke>& out) {
    // An overdue Esc is settled before the new bytes are looked at. A [ that comes 60 ms after Esc
    // is then a key of its own and not the start of a sequence.
    expire(now_ns, out);
    for (std::uint8_t b : bytes) {
        // Esc is handled here for every state, so feed_byte() never receives one. A half-read
        // sequence or UTF-8 character is dropped without a stroke.
        if (b == 0x1B) {
            // Esc Esc: the first was a key of its own. An Esc in the middle of a sequence
            // abandons it. Either way a new sequence starts.
            if (state_ == State::escape) out.push_back(TermStroke{kEsc});
            state_ = State::escape;
            escape_t_ns_ = now_ns;
            continue;
        }
        feed_byte(b, out);
    }
}

void TerminalKeyParser::expire(std::int64_t now_ns, std::vector<TermStroke>& out) {
    // Only a bare Esc times out; once [ or O has followed, the parser waits for the rest. The
    // comparison includes equality so that a call at exactly deadline_ns() does produce the key.
    if (state_ == State::escape && now_ns - escape_t_ns_ >= kLoneEscapeTimeout_ns) {
        out.push_back(TermStroke{kEsc});
        state_ = State::ground;
    }
}

std::optional<std::int64_t> TerminalKeyParser::deadline_ns() const {
    if (state_ == State::escape) return escape_t_ns_ + kLoneEscapeTimeout_ns;
    return std::nullopt;
}

void TerminalKeyParser::feed_byte(std::uint8_t b, std::vector<TermStroke>& out) {
    switch (state_) {
        case State::ground:
            // The lead byte gives the number of continuation bytes and the top bits of the
            // character. For C3 A9 one byte is left and the value is 3; the next byte makes it 3 *
            // 64 + 0x29 = 0xE9. Stray continuation bytes and bytes from 0xF8 up type nothing.
            if (b >= 0xC0 && b < 0xF8) {
                state_ = State::utf8;
                utf8_left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
                utf8_char_ = b & (b >= 0xF0 ? 0x07u : b >= 0xE0 ? 0x0Fu : 0x1Fu);
            } else if (b < 0x80) {
                if (auto s = stroke_for_char(static_cast<char32_t>(b), layout_)) out.push_back(*s);
            }
            return;
        case State::utf8:
            if ((b & 0xC0) == 0x80) {
                utf8_char_ = utf8_char_ << 6 | (b & 0x3Fu);
                if (--utf8_left_ > 0) return;
                state_ = State::ground;
                if (auto s = stroke_for_char(utf8_char_, layout_)) out.push_back(*s);
                return;
            }
            // The character was cut short: it is dropped, but this byte is not part of it and is
            // decoded afresh. The state is already ground, so the call goes only one level deep.
            state_ = State::ground;
            feed_byte(b, out);
            return;
        case State::escape:
            // Alt with [ or with a capital O sends the same bytes as the start of a sequence and
            // is read as one.
            if (b == '[') {
                state_ = State::csi;
                params_.clear();
                param_started_ = false;
            } else if (b == 'O') {
                state_ = State::ss3;
            } else {
                // Esc then a character: Alt with that character's key.
                state_ = State::ground;
                if (auto s = stroke_for_char(static_cast<char32_t>(b), layout_)) {
                    s->alt = true;
                    out.push_back(*s);
                }
            }
            return;
        case State::csi:
            // Parameters are collected as numbers: "1;5" gives {1, 5}, and an empty one before a
            // semicolon counts as 0, so ";5" gives {0, 5}.
            if (b >= '0' && b <= '9') {
                if (!param_started_) params_.push_back(0);
                param_started_ = true;
                int& p = params_.back();
                // Digits past this limit are ignored, so a value stays at 99999 or below and a
                // long run of digits cannot overflow the int.
                if (p < 10000) p = p * 10 + (b - '0');
            } else if (b == ';') {
                if (!param_started_) params_.push_back(0);
                param_started_ = false;
            } else if (b == '[' && params_.empty()) {
                state_ = State::csi_bracket;  // the Linux console's F1-F5: Esc [ [ A-E
            } else if (b >= 0x40 && b <= 0x7E) {
                state_ = State::ground;
                finish_csi(b, out);
            } else if (b < 0x20 || b > 0x7E) {
                state_ = State::ground;  // not a sequence after all
            }
            return;
        case State::csi_bracket:
            state_ = State::ground;
            if (b >= 'A' && b <= 'E') out.push_back(TermStroke{kF[b - 'A']});
            return;
        case State::ss3:
            state_ = State::ground;
            finish_ss3(b, out);
            return;
    }
}

void TerminalKeyParser::finish_csi(std::uint8_t final_byte, std::vector<TermStroke>& out) {
    // Without parameters the modifier is 1, meaning none. ESC [ 1 ; 5 A has modifier 5, bits 4,
    // and becomes Ctrl with the up arrow.
    const int first = params_.empty() ? 0 : params_[0];
    const int modifier = params_.size() >= 2 ? params_[1] : 1;
    if (final_byte == '~') {
        if (auto code = tilde_key(first)) out.push_back(with_modifiers(*code, modifier));
        return;
    }
    // Back-tab, which terminals send for Shift+Tab.
    if (final_byte == 'Z') {
        out.push_back(TermStroke{kTab, true});
        return;
    }
    if (auto code = letter_key(final_byte)) out.push_back(with_modifiers(*code, modifier));
}

void TerminalKeyParser::finish_ss3(std::uint8_t final_byte, std::vector<TermStroke>& out) {
    if (final_byte == 'M') {
        out.push_back(TermStroke{0xE01C});  // keypad Enter in application mode
        return;
    }
    if (auto code = letter_key(final_byte)) out.push_back(TermStroke{*code});
}

// The modifiers go down before the key and come up after it in reverse order, so the emulated
// machine sees them held for the whole stroke and none stays down afterwards.
void post_stroke(pc::Machine& m, const TermStroke& s) {
    static const pc::KeyCode kShift = set1_for_code(0x2A);
    static const pc::KeyCode kCtrl = set1_for_code(0x1D);
    static const pc::KeyCode kAlt = set1_for_code(0x38);
    static const pc::KeyCode kAltGr = set1_for_code(0xE038);
    const pc::KeyCode key = set1_for_code(s.code);
    if (s.ctrl) m.key_press(kCtrl.make.bytes());
    if (s.alt) m.key_press(kAlt.make.bytes());
    if (s.altgr) m.key_press(kAltGr.make.bytes());
    if (s.shift) m.key_press(kShift.make.bytes());
    m.key_press(key.make.bytes());
    m.key_release(key.brk.bytes());
    if (s.shift) m.key_release(kShift.brk.bytes());
    if (s.altgr) m.key_release(kAltGr.brk.bytes());
    if (s.alt) m.key_release(kAlt.brk.bytes());
    if (s.ctrl) m.key_release(kCtrl.brk.bytes());
}

bool StrokeQueue::push(const TermStroke& s) {
    if (strokes_.size() >= kMaxStrokes) return false;
    strokes_.push_back(s);
    return true;
}

bool StrokeQueue::feed(pc::Machine& m) {
    // Waiting for an empty keyboard buffer leaves room for a whole stroke; one cut off in the
    // middle could lose a release and leave a modifier held.
    if (strokes_.empty() || m.keyboard_unsent() != 0) return false;
    post_stroke(m, strokes_.front());
    strokes_.pop_front();
    return true;
}

}  // namespace desktop
