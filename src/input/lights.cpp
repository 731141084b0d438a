// The lock lights, set with the keyboard's set-indicators command, and the lock flags in
// the BIOS keyboard flag byte.
#include "input/lights.h"

#include "app/delay.h"
#include "app/run_settings.h"
#include "pc/seam.h"

std::uint16_t chaser = 1;

void reset_lights_state() {
    chaser = 1;
}

namespace {

constexpr std::uint16_t KBD_DATA_PORT = 0x60;
constexpr std::uint16_t KBD_STATUS_PORT = 0x64;
constexpr std::uint8_t KBD_INPUT_FULL = 0x02;  // status bit 1: the controller is busy
constexpr std::uint8_t KBD_SET_INDICATORS = 0xED;
constexpr std::uint8_t KBD_ACK = 0xFA;

// A keyboard that never acknowledges, or a controller that never empties its input
// buffer, must not hold the program with interrupts off: the status is polled at most
// LIGHTS_POLL_MAX times (a real controller is ready within a few dozen), and the
// exchange is tried at most LIGHTS_ATTEMPTS_MAX times (a keyboard asks for a resend
// once, rarely twice). Past either bound set_lights gives up: interrupts come back on,
// the lights stay as they were and the chaser does not move.
constexpr int LIGHTS_POLL_MAX = 10000;
constexpr int LIGHTS_ATTEMPTS_MAX = 4;

constexpr std::uint16_t BIOS_KBD_FLAGS = 0x17;
constexpr std::uint8_t CAPS_FLAG = 0x40;
constexpr std::uint8_t NUM_FLAG = 0x20;
constexpr std::uint8_t SCROLL_FLAG = 0x10;

bool controller_ready() {
    for (int i = 0; i < LIGHTS_POLL_MAX; ++i) {
        if ((pc::inp(KBD_STATUS_PORT) & KBD_INPUT_FULL) == 0) return true;
    }
    return false;
}

// One byte to the keyboard and its reply, with a wait after each.
std::uint8_t send_byte(std::uint8_t value) {
    pc::outp(KBD_DATA_PORT, value);
    busy_wait(delay_table.base);
    std::uint8_t reply = pc::inp(KBD_DATA_PORT);
    busy_wait(delay_table.base);
    return reply;
}

// The command byte, then the pattern; any reply but an acknowledge starts again.
bool send_pattern(std::uint8_t pattern) {
    for (int attempt = 0; attempt < LIGHTS_ATTEMPTS_MAX; ++attempt) {
        if (send_byte(KBD_SET_INDICATORS) != KBD_ACK) continue;
        if (send_byte(pattern) == KBD_ACK) return true;
    }
    return false;
}

void set_flag(std::uint8_t bit) {
    pc::poke(BIOS_KBD_FLAGS, pc::peek(BIOS_KBD_FLAGS) | bit);
}

void clear_flag(std::uint8_t bit) {
    pc::poke(BIOS_KBD_FLAGS, static_cast<std::uint8_t>(pc::peek(BIOS_KBD_FLAGS) & ~bit));
}

}  // namespace

void set_lights(std::uint16_t pattern) {
    if (pattern > 7) pattern = chaser;
    if (run_settings.lights_on != 1) return;

    pc::disable_interrupts();
    const bool done = controller_ready() && send_pattern(static_cast<std::uint8_t>(pattern & 0xFF));
    pc::enable_interrupts();
    if (!done) return;

    chaser = static_cast<std::uint16_t>(chaser * 2);
    if (chaser > 4 || chaser == 0) chaser = 1;
}

void set_caps_flag() {
    set_flag(CAPS_FLAG);
}
void clear_caps_flag() {
    clear_flag(CAPS_FLAG);
}
void set_num_flag() {
    set_flag(NUM_FLAG);
}
void clear_num_flag() {
    clear_flag(NUM_FLAG);
}
void set_scroll_flag() {
    set_flag(SCROLL_FLAG);
}
void clear_scroll_flag() {
    clear_flag(SCROLL_FLAG);
}

void restore_lock_flags(std::uint8_t saved) {
    if ((saved & CAPS_FLAG) != 0) {
        set_caps_flag();
    } else {
        clear_caps_flag();
    }
    if ((saved & NUM_FLAG) != 0) {
        set_num_flag();
    } else {
        clear_num_flag();
    }
    if ((saved & SCROLL_FLAG) != 0) {
        set_scroll_flag();
    } else {
        clear_scroll_flag();
    }
}
