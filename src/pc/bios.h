// The BIOS: its data area (segment 40h), its keyboard interrupt handler and its keyboard
// services (interrupt 16h).
//
// Data area bytes it uses:
//   17h  keyboard flags: bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt, 4 Scroll Lock,
//        5 Num Lock, 6 Caps Lock, 7 Insert (lock bits toggle on each new press)
//   18h  keys held: bit 0 left Ctrl, 1 left Alt, 4 Scroll Lock, 5 Num Lock, 6 Caps Lock,
//        7 Insert
//   1Ah  key buffer head, 1Ch tail (words: offsets within segment 40h)
//   1Eh-3Dh  key buffer: 16 words (low byte character, high byte scan code); one slot
//        stays free, so it holds 15 keys and drops the rest
//   96h  bit 0 last byte was E1h, bit 1 last byte was E0h, bit 2 right Ctrl held, bit 3
//        right Alt held, bit 4 enhanced keyboard installed
// The handler turns set-1 scan codes into keys with the US layout: Shift, Caps Lock,
// Num Lock (keypad), Ctrl (Ctrl+letter = 1-26, Ctrl+Enter = 0Ah, Ctrl+Backspace = 7Fh,
// Ctrl+[ \ ] - 6 2 as on the PC), Alt (character 0 with the key's scan code; digits
// 78h-83h), Backspace = 08h, Esc = 1Bh. Function keys, cursor keys and the like have
// character 0; the grey cursor keys (E0h prefix) are stored with character E0h, grey
// Enter and grey / with scan code E0h. The standard services (00h, 01h) report those as
// character 0 and scan codes 1Ch and 35h; the enhanced ones (10h, 11h) as stored.
// No reboot, break, pause or print-screen handling: the Pause sequence (E1h and the two
// bytes after each E1h) is skipped. The handler does not drive the keyboard lights.
//
// Given a country's layout (pc/keyboard_layout.h), the character keys take their
// characters from it at every level: plain, Shift, Caps Lock (with or without Shift),
// right Alt as AltGr (with or without Shift; a key with nothing there acts as with Alt).
// A dead key gives its accent at once. Ctrl and Alt keep the rules above, applied to the
// characters the layout gives: Ctrl+letter = 1-26, Ctrl with [ \ ] = 1Bh-1Dh, and with
// a key whose shifted character is @ ^ _, 00h, 1Eh, 1Fh.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pc/keyboard_layout.h"

namespace pc {

class Bios {
  public:
    static constexpr std::uint16_t kKeyboardFlags = 0x17;
    static constexpr std::uint16_t kKeysHeld = 0x18;
    static constexpr std::uint16_t kBufferHead = 0x1A;
    static constexpr std::uint16_t kBufferTail = 0x1C;
    static constexpr std::uint16_t kBufferStart = 0x1E;
    static constexpr std::uint16_t kBufferEnd = 0x3E;
    static constexpr std::uint16_t kKeyboardType = 0x96;

    // 40h:17h
    static constexpr std::uint8_t kRightShift = 0x01;
    static constexpr std::uint8_t kLeftShift = 0x02;
    static constexpr std::uint8_t kCtrl = 0x04;
    static constexpr std::uint8_t kAlt = 0x08;
    static constexpr std::uint8_t kScrollLock = 0x10;
    static constexpr std::uint8_t kNumLock = 0x20;
    static constexpr std::uint8_t kCapsLock = 0x40;
    static constexpr std::uint8_t kInsert = 0x80;
    // 40h:18h
    static constexpr std::uint8_t kLeftCtrlHeld = 0x01;
    static constexpr std::uint8_t kLeftAltHeld = 0x02;
    // 40h:96h
    static constexpr std::uint8_t kLastE1 = 0x01;
    static constexpr std::uint8_t kLastE0 = 0x02;
    static constexpr std::uint8_t kRightCtrlHeld = 0x04;
    static constexpr std::uint8_t kRightAltHeld = 0x08;
    static constexpr std::uint8_t kEnhanced = 0x10;

    static constexpr std::size_t kSize = 256;

    // Without a layout the handler uses its own US table.
    Bios(bool enhanced_keyboard, std::uint8_t lock_flags,
         std::optional<KeyboardLayout> layout = std::nullopt);

    // Bytes of segment 40h; offsets beyond the data area read 0 and are not written.
    std::uint8_t peek(std::uint16_t offset) const;
    void poke(std::uint16_t offset, std::uint8_t value);

    // The keyboard handler's work for one byte from port 60h.
    void handle_scan_code(std::uint8_t byte);

    // Interrupt 16h: the key waiting (AX: scan code high, character low), left in the
    // buffer or taken out. Functions with bit 4 set (10h, 11h) are the enhanced ones.
    std::optional<std::uint16_t> key_waiting(std::uint8_t fn) const;
    std::optional<std::uint16_t> take_key(std::uint8_t fn);

  private:
    std::uint16_t word(std::uint16_t offset) const;
    void set_word(std::uint16_t offset, std::uint16_t value);
    void store_key(std::uint8_t scan, std::uint8_t ch);
    void handle_extended(std::uint8_t byte);
    void handle_lock(std::uint8_t bit, bool make);
    void handle_layout_key(std::uint8_t scan, const LayoutKey& key);
    std::uint8_t& at(std::uint16_t offset) { return bytes_[offset]; }

    std::array<std::uint8_t, kSize> bytes_{};
    int e1_skip_ = 0;  // bytes of a Pause sequence still to skip
    std::optional<KeyboardLayout> layout_;
};

// The handler the BIOS puts on interrupt vector 9 (runs on the current Machine).
void bios_keyboard_handler();

}  // namespace pc
