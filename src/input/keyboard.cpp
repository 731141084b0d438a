// The keyboard hook: the program's own handler on interrupt vector 9. It reads each byte
// the keyboard sends, acknowledges it, and records the last key event in key_state; it
// never passes a byte on to the handler it replaced.
//
// Ports: 60h keyboard data (read), 61h system control (bit 7 keyboard acknowledge, bit 1
// speaker data), 20h interrupt controller (20h = end of interrupt).
#include "input/keyboard.h"

#include "app/delay.h"

KeyState key_state;

namespace {

constexpr std::uint16_t KEYBOARD_DATA_PORT = 0x60;
constexpr std::uint16_t SYSTEM_CONTROL_PORT = 0x61;
constexpr std::uint16_t INTERRUPT_CONTROLLER_PORT = 0x20;
constexpr std::uint8_t KEYBOARD_ACKNOWLEDGE = 0x80;
constexpr std::uint8_t SPEAKER_DATA = 0x02;
constexpr std::uint8_t END_OF_INTERRUPT = 0x20;
constexpr int KEYBOARD_VECTOR = 9;

constexpr std::uint16_t CTRL_MAKE = 0x1D;
constexpr std::uint16_t CTRL_BREAK = 0x9D;
constexpr std::uint16_t SCROLL_LOCK_MAKE = 0x46;
constexpr std::uint16_t SCROLL_LOCK_BREAK = 0xC6;
constexpr std::uint16_t KEYBOARD_ACK = 0xFA;
constexpr std::uint16_t KEYBOARD_RESEND = 0xFE;
constexpr std::uint16_t BREAK_BIT = 0x80;

pc::Handler saved_vector = nullptr;
bool hook_installed = false;

void wait() {
    busy_wait(delay_table.short_delay);
}

}  // namespace

void keyboard_hook() {
    KeyState& ks = key_state;
    pc::enable_interrupts();

    const std::uint16_t byte = pc::inp(KEYBOARD_DATA_PORT);
    ks.scan_code = byte;
    wait();

    const std::uint8_t v = pc::inp(SYSTEM_CONTROL_PORT);
    wait();
    pc::outp(SYSTEM_CONTROL_PORT,
             static_cast<std::uint8_t>(v | KEYBOARD_ACKNOWLEDGE | SPEAKER_DATA));
    wait();
    wait();
    pc::outp(SYSTEM_CONTROL_PORT, static_cast<std::uint8_t>(v & ~KEYBOARD_ACKNOWLEDGE));
    wait();

    // A reply to a command sent to the keyboard is no key and leaves the count alone.
    if (byte != KEYBOARD_ACK && byte != KEYBOARD_RESEND) {
        if (byte == CTRL_MAKE) {
            ks.ctrl_down = 1;
        }
        if (byte == CTRL_BREAK) {
            ks.ctrl_down = 0;
        }
        if (ks.ctrl_down != 0 && byte == SCROLL_LOCK_MAKE) {
            ks.exit_count = static_cast<std::uint16_t>(ks.exit_count + 1);
        }
        // Past the limit the count is the way out and stays: neither releasing Ctrl nor
        // another key takes it back before the typing screen has looked.
        const bool way_out = ks.exit_count > EXIT_COUNT_LIMIT;
        if (ks.ctrl_down == 0 && !way_out) {
            ks.exit_count = 0;
        }
        if (byte != SCROLL_LOCK_MAKE && byte != SCROLL_LOCK_BREAK && !way_out) {
            ks.exit_count = 0;
        }
        ks.key_down = byte < BREAK_BIT ? 1 : 0;
    }

    if (ks.scan_code > 0x7F) {
        ks.scan_code = static_cast<std::uint16_t>(ks.scan_code - BREAK_BIT);
    }

    pc::outp(INTERRUPT_CONTROLLER_PORT, END_OF_INTERRUPT);
}

void install_keyboard_hook() {
    saved_vector = pc::get_vector(KEYBOARD_VECTOR);
    pc::set_vector(KEYBOARD_VECTOR, keyboard_hook);
    hook_installed = true;
    key_state.key_down = 0;
}

void remove_keyboard_hook() {
    if (!hook_installed) {
        return;
    }
    pc::set_vector(KEYBOARD_VECTOR, saved_vector);
    hook_installed = false;
}

bool keyboard_hook_installed() {
    return hook_installed;
}

void reset_keyboard_state() {
    key_state.key_down = 0;
    key_state.scan_code = 0;
    key_state.ctrl_down = 0;
    key_state.exit_count = 0;
    saved_vector = nullptr;
    hook_installed = false;
}
