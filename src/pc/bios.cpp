/*
 * Turns the byte stream from the keyboard into key words in the BIOS ring buffer and hands them
 * out again. Each byte enters at handle_scan_code, which deals with prefixes, then modifiers and
 * locks, then picks a character and calls store_key; handle_extended and handle_layout_key are its
 * side branches. key_waiting and take_key read the other end of the buffer. Flags and buffer live
 * in the data area bytes, which poke can change between two keys, so the buffer pointers are
 * checked before use. Bytes must arrive in order, because a prefix changes the meaning of what
 * follows.
 */
#include "pc/bios.h"

#include <utility>

namespace pc {

namespace {

// Lies outside 0 to 255, so that character 00h stays a real result; this is why the characters are
// held in 16 bits.
constexpr std::int16_t kNone = -1;

// One key of the US layout: its character plain, with Shift and with Ctrl (kNone: the
// combination gives no key). Letters follow Caps Lock too.
struct KeyChars {
    std::int16_t plain;
    std::int16_t shift;
    std::int16_t ctrl;
};

constexpr std::uint8_t kFirstKeypad = 0x47;
constexpr std::uint8_t kLastKeypad = 0x53;

// Letters are computed from their row and the other keys come from the switch. A scan code found
// in neither gives kNone in all three fields.
constexpr KeyChars chars_of(std::uint8_t scan) {
    // Letters by scan code.
    constexpr const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    constexpr std::uint8_t kRowStart[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r) {
        // Negative for a scan code below the row's start, which the range test then rejects.
        int i = scan - kRowStart[r];
        int len = r == 0 ? 10 : r == 1 ? 9 : 7;
        if (i >= 0 && i < len) {
            auto c = static_cast<std::int16_t>(kRows[r][i]);
            // For Q (10h), 71h gives 51h with Shift and 11h with Ctrl.
            return {c, static_cast<std::int16_t>(c - 0x20), static_cast<std::int16_t>(c - 0x60)};
        }
    }
    switch (scan) {
        case 0x01:
            return {0x1B, 0x1B, 0x1B};
        case 0x02:
            return {'1', '!', kNone};
        case 0x03:
            // Ctrl+2 does give a key, 0300h, unlike the kNone entries around it.
            return {'2', '@', 0x00};
        case 0x04:
            return {'3', '#', kNone};
        case 0x05:
            return {'4', '$', kNone};
        case 0x06:
            return {'5', '%', kNone};
        case 0x07:
            return {'6', '^', 0x1E};
        case 0x08:
            return {'7', '&', kNone};
        case 0x09:
            return {'8', '*', kNone};
        case 0x0A:
            return {'9', '(', kNone};
        case 0x0B:
            return {'0', ')', kNone};
        case 0x0C:
            return {'-', '_', 0x1F};
        case 0x0D:
            return {'=', '+', kNone};
        case 0x0E:
            return {0x08, 0x08, 0x7F};
        case 0x0F:
            return {0x09, 0x00, kNone};
        case 0x1A:
            return {'[', '{', 0x1B};
        case 0x1B:
            return {']', '}', 0x1D};
        case 0x1C:
            return {0x0D, 0x0D, 0x0A};
        case 0x27:
            return {';', ':', kNone};
        case 0x28:
            return {'\'', '"', kNone};
        case 0x29:
            return {'`', '~', kNone};
        case 0x2B:
            return {'\\', '|', 0x1C};
        case 0x33:
            return {',', '<', kNone};
        case 0x34:
            return {'.', '>', kNone};
        case 0x35:
            return {'/', '?', kNone};
        case 0x37:
            return {'*', '*', kNone};
        case 0x39:
            return {' ', ' ', ' '};
        default:
            return {kNone, kNone, kNone};
    }
}

// These ranges must cover the same keys as kRows and kRowStart in chars_of, or Caps Lock would act
// on the wrong keys.
bool is_letter(std::uint8_t scan) {
    return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
           (scan >= 0x2C && scan <= 0x32);
}

// The keypad with Num Lock on (or Shift): 47h-53h.
constexpr char kKeypadDigits[] = "789-456+1230.";

}  // namespace

// Equal head and tail pointers make the buffer empty. No key counts as held at the start, even
// where lock_flags has its lock bit on.
Bios::Bios(bool enhanced_keyboard, std::uint8_t lock_flags, std::optional<KeyboardLayout> layout)
    : layout_(std::move(layout)) {
    at(kKeyboardFlags) = lock_flags;
    at(kKeyboardType) = enhanced_keyboard ? kEnhanced : 0;
    set_word(kBufferHead, kBufferStart);
    set_word(kBufferTail, kBufferStart);
}

std::uint8_t Bios::peek(std::uint16_t offset) const {
    return offset < kSize ? bytes_[offset] : 0;
}

void Bios::poke(std::uint16_t offset, std::uint8_t value) {
    if (offset < kSize) bytes_[offset] = value;
}

// Low byte first. There is no bounds check, so offset + 1 must lie inside the data area; callers
// pass fixed offsets or pointers that passed valid_slot.
std::uint16_t Bios::word(std::uint16_t offset) const {
    return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
}

void Bios::set_word(std::uint16_t offset, std::uint16_t value) {
    bytes_[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

namespace {

// Accepts 1Eh, 20h and so on up to 3Ch. An odd distance from the start would straddle two slots.
bool valid_slot(std::uint16_t offset) {
    return offset >= Bios::kBufferStart && offset < Bios::kBufferEnd &&
           (offset - Bios::kBufferStart) % 2 == 0;
}

// Wraps at the end: 3Ch + 2 is 3Eh, which becomes 1Eh.
std::uint16_t next_slot(std::uint16_t offset) {
    offset = static_cast<std::uint16_t>(offset + 2);
    return offset >= Bios::kBufferEnd ? Bios::kBufferStart : offset;
}

}  // namespace

void Bios::store_key(std::uint8_t scan, std::uint8_t ch) {
    std::uint16_t head = word(kBufferHead);
    std::uint16_t tail = word(kBufferTail);
    if (!valid_slot(head) || !valid_slot(tail)) {
        // The program spoiled the pointers: start the buffer afresh.
        head = tail = kBufferStart;
        // The tail needs no write here: next becomes 20h, which differs from the head, so the last
        // line stores it.
        set_word(kBufferHead, head);
    }
    std::uint16_t next = next_slot(tail);
    // Equal pointers mean empty, so the last free slot is never filled. With head 1Eh and tail
    // 3Ch, next is 1Eh and the key is lost.
    if (next == head) return;  // full: the key is dropped
    set_word(tail, static_cast<std::uint16_t>(scan << 8 | ch));
    set_word(kBufferTail, next);
}

// Leaves the buffer as it is. Invalid pointers count as no key and stay unrepaired until the next
// store_key. The translation for the standard functions changes only the returned word, so an
// enhanced call can still see the stored form.
std::optional<std::uint16_t> Bios::key_waiting(std::uint8_t fn) const {
    std::uint16_t head = word(kBufferHead);
    std::uint16_t tail = word(kBufferTail);
    if (!valid_slot(head) || !valid_slot(tail) || head == tail) return std::nullopt;
    std::uint16_t key = word(head);
    bool enhanced = (fn & 0x10) != 0;
    if (!enhanced) {
        auto scan = static_cast<std::uint8_t>(key >> 8);
        auto ch = static_cast<std::uint8_t>(key & 0xFF);
        // The character tells the two grey keys apart: E00Dh becomes 1C0Dh, E02Fh becomes 352Fh.
        if (scan == 0xE0) scan = (ch == 0x0D || ch == 0x0A) ? 0x1C : 0x35;
        // A grey cursor key such as 48E0h becomes 4800h.
        if (ch == 0xE0 && scan != 0) ch = 0;
        key = static_cast<std::uint16_t>(scan << 8 | ch);
    }
    return key;
}

// The head moves only after key_waiting has found a key, which also proves that the pointer is
// valid for next_slot.
std::optional<std::uint16_t> Bios::take_key(std::uint8_t fn) {
    std::optional<std::uint16_t> key = key_waiting(fn);
    if (key) set_word(kBufferHead, next_slot(word(kBufferHead)));
    return key;
}

// A held key repeats its make code. The held bit lets only the first one toggle the flag; the
// release clears it so that the next press toggles again.
void Bios::handle_lock(std::uint8_t bit, bool make) {
    if (make) {
        if ((at(kKeysHeld) & bit) == 0) at(kKeyboardFlags) ^= bit;
        at(kKeysHeld) |= bit;
    } else {
        at(kKeysHeld) &= static_cast<std::uint8_t>(~bit);
    }
}

void Bios::handle_scan_code(std::uint8_t byte) {
    std::uint8_t& type = at(kKeyboardType);
    // This test comes before all others, since the skipped bytes look like ordinary keys: in E1h
    // 1Dh 45h they would otherwise press Ctrl and toggle Num Lock.
    if (e1_skip_ > 0) {
        --e1_skip_;
        return;
    }
    if (byte == 0xE1) {
        e1_skip_ = 2;
        type = static_cast<std::uint8_t>((type | kLastE1) & ~kLastE0);
        return;
    }
    if (byte == 0xE0) {
        type = static_cast<std::uint8_t>((type | kLastE0) & ~kLastE1);
        return;
    }
    // Read before the next line clears it, so a prefix applies to one byte only.
    bool extended = (type & kLastE0) != 0;
    type = static_cast<std::uint8_t>(type & ~(kLastE0 | kLastE1));
    if (extended) {
        handle_extended(byte);
        return;
    }

    bool make = byte < 0x80;
    auto scan = static_cast<std::uint8_t>(byte & 0x7F);
    std::uint8_t& flags = at(kKeyboardFlags);
    std::uint8_t& held = at(kKeysHeld);
    auto set_bit = [](std::uint8_t& b, std::uint8_t bit, bool on) {
        b = static_cast<std::uint8_t>(on ? (b | bit) : (b & ~bit));
    };
    switch (scan) {
        case 0x2A:
            set_bit(flags, kLeftShift, make);
            return;
        case 0x36:
            set_bit(flags, kRightShift, make);
            return;
        case 0x1D:
            set_bit(held, kLeftCtrlHeld, make);
            // Releasing the left key keeps the common Ctrl flag while the right one is still down.
            // Alt below works the same way, and handle_extended does the mirror image for the
            // right keys.
            set_bit(flags, kCtrl, make || (type & kRightCtrlHeld) != 0);
            return;
        case 0x38:
            set_bit(held, kLeftAltHeld, make);
            set_bit(flags, kAlt, make || (type & kRightAltHeld) != 0);
            return;
        case 0x3A:
            handle_lock(kCapsLock, make);
            return;
        case 0x45:
            handle_lock(kNumLock, make);
            return;
        case 0x46:
            handle_lock(kScrollLock, make);
            return;
        default:
            break;
    }

    bool shift = (flags & (kLeftShift | kRightShift)) != 0;
    // Shift reverses Num Lock: either one alone gives digits, both together give cursor keys.
    bool numpad_digits = ((flags & kNumLock) != 0) != shift;
    if (scan == 0x52 && !numpad_digits) {
        handle_lock(kInsert, make);
    } else if (scan == 0x52 && !make) {
        // Num Lock or Shift may have changed since the press. Without clearing the bit here, the
        // next Insert press would look like a repeat and not toggle.
        held = static_cast<std::uint8_t>(held & ~kInsert);
    }
    // Releases matter only to the modifier, lock and Insert state above; from here on each path is
    // a key press.
    if (!make) return;

    bool ctrl = (flags & kCtrl) != 0;
    bool alt = (flags & kAlt) != 0;

    // Function keys: character 0, the scan code shifted by the modifier.
    if (scan >= 0x3B && scan <= 0x44) {
        int i = scan - 0x3B;
        // Alt wins over Ctrl, and Ctrl over Shift. F3 (3Dh, i = 2) gives 6Ah, 60h, 56h or plain
        // 3Dh.
        int code = alt ? 0x68 + i : ctrl ? 0x5E + i : shift ? 0x54 + i : scan;
        store_key(static_cast<std::uint8_t>(code), 0);
        return;
    }
    if (scan == 0x57 || scan == 0x58) {
        int i = scan - 0x57;
        int code = alt ? 0x8B + i : ctrl ? 0x89 + i : shift ? 0x87 + i : 0x85 + i;
        store_key(static_cast<std::uint8_t>(code), 0);
        return;
    }
    if (scan >= kFirstKeypad && scan <= kLastKeypad) {
        if (alt || ctrl) return;
        char c = kKeypadDigits[scan - kFirstKeypad];
        // Minus and plus give their signs whatever Num Lock says. Key 4Bh gives '4' in digit mode
        // and 4B00h otherwise; the middle key 4Ch gives nothing outside digit mode.
        if (c == '-' || c == '+' || numpad_digits) {
            store_key(scan, static_cast<std::uint8_t>(c));
        } else if (scan != 0x4C) {
            store_key(scan, 0);
        }
        return;
    }

    // Keys that the layout does not count as character keys go on to the US table.
    if (layout_ && KeyboardLayout::is_character_key(scan)) {
        handle_layout_key(scan, layout_->keys[scan]);
        return;
    }

    KeyChars k = chars_of(scan);
    if (k.plain == kNone) return;
    if (alt) {
        // The top row moves to codes of its own: 02h + 76h = 78h up to 0Dh + 76h = 83h. Other keys
        // keep their scan code if their plain character is printable, so Alt with Esc, Tab, Enter
        // or Backspace stores nothing.
        if (scan >= 0x02 && scan <= 0x0D) {
            store_key(static_cast<std::uint8_t>(scan + 0x76), 0);
        } else if (k.plain >= 0x20 && k.plain < 0x7F) {
            store_key(scan, 0);
        }
        return;
    }
    std::int16_t ch = k.plain;
    if (ctrl) {
        ch = k.ctrl;
    } else {
        bool upper = shift;
        // Caps Lock reverses Shift for letters, so both together give lower case.
        if (is_letter(scan) && (flags & kCapsLock) != 0) upper = !upper;
        if (upper) ch = k.shift;
    }
    if (ch == kNone) return;
    store_key(scan, static_cast<std::uint8_t>(ch));
}

namespace {

// Ctrl with a character key of a layout: the PC's rules by the characters the key gives.
std::int16_t ctrl_char(const LayoutKey& key) {
    const std::uint8_t c = key.plain;
    if (c >= 'a' && c <= 'z') return static_cast<std::int16_t>(c - 0x60);
    if (c >= 'A' && c <= 'Z') return static_cast<std::int16_t>(c - 0x40);
    if (c == '[' || c == '\\' || c == ']') return static_cast<std::int16_t>(c & 0x1F);
    const std::uint8_t s = key.shift;
    if (s == '@' || s == '^' || s == '_') return static_cast<std::int16_t>(s & 0x1F);
    return kNone;
}

}  // namespace

void Bios::handle_layout_key(std::uint8_t scan, const LayoutKey& key) {
    const std::uint8_t flags = at(kKeyboardFlags);
    const std::uint8_t type = at(kKeyboardType);
    const bool shift = (flags & (kLeftShift | kRightShift)) != 0;
    const bool ctrl = (flags & kCtrl) != 0;
    const bool left_alt = (at(kKeysHeld) & kLeftAltHeld) != 0;
    // Right Alt acts as AltGr only without left Alt and Ctrl; with either of them the key takes
    // the Alt rules below.
    const bool altgr = (type & kRightAltHeld) != 0 && !left_alt && !ctrl;
    const bool caps = (flags & kCapsLock) != 0;
    if (altgr) {
        // An empty Shift+AltGr level falls back to the AltGr one. If that is 0 too, control runs
        // on into the Alt branch.
        const std::uint8_t c = shift && key.shift_altgr != 0 ? key.shift_altgr : key.altgr;
        if (c != 0) {
            store_key(scan, c);
            return;
        }
    }
    if ((flags & kAlt) != 0) {
        if (scan >= 0x02 && scan <= 0x0D) {
            store_key(static_cast<std::uint8_t>(scan + 0x76), 0);
        } else if (key.plain != 0) {
            store_key(scan, 0);
        }
        return;
    }
    if (ctrl) {
        if (const std::int16_t c = ctrl_char(key); c != kNone)
            store_key(scan, static_cast<std::uint8_t>(c));
        return;
    }
    // Caps Lock selects the layout's own pair of characters instead of reversing Shift, and does
    // so for every character key, not just letters. A 0 means no character.
    const std::uint8_t c =
        caps ? (shift ? key.caps_shift : key.caps) : (shift ? key.shift : key.plain);
    if (c != 0) store_key(scan, c);
}

void Bios::handle_extended(std::uint8_t byte) {
    bool make = byte < 0x80;
    auto scan = static_cast<std::uint8_t>(byte & 0x7F);
    std::uint8_t& flags = at(kKeyboardFlags);
    std::uint8_t& type = at(kKeyboardType);
    auto set_bit = [](std::uint8_t& b, std::uint8_t bit, bool on) {
        b = static_cast<std::uint8_t>(on ? (b | bit) : (b & ~bit));
    };
    switch (scan) {
        case 0x1D:  // right Ctrl
            set_bit(type, kRightCtrlHeld, make);
            set_bit(flags, kCtrl, make || (at(kKeysHeld) & kLeftCtrlHeld) != 0);
            return;
        case 0x38:  // right Alt
            set_bit(type, kRightAltHeld, make);
            set_bit(flags, kAlt, make || (at(kKeysHeld) & kLeftAltHeld) != 0);
            return;
        case 0x52:  // grey Insert
            handle_lock(kInsert, make);
            // Leaves the switch without returning, so that a press of Insert is stored as a key as
            // well as toggling the flag.
            break;
        default:
            break;
    }
    // Must follow the switch above, which needs the releases. With Alt down, no grey key is
    // stored.
    if (!make || (flags & kAlt) != 0) return;
    bool ctrl = (flags & kCtrl) != 0;
    switch (scan) {
        case 0x1C:
            store_key(0xE0, ctrl ? 0x0A : 0x0D);
            return;  // grey Enter
        case 0x35:
            if (!ctrl) store_key(0xE0, '/');
            return;  // grey /
        case 0x47:
        case 0x48:
        case 0x49:
        case 0x4B:
        case 0x4D:
        case 0x4F:
        case 0x50:
        case 0x51:
        case 0x52:
        case 0x53:
            store_key(scan, 0xE0);
            return;
        default:
            return;  // fake shifts, Print Screen, Break, system keys: nothing
    }
}

}  // namespace pc
