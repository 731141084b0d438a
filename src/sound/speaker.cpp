// The PC speaker: tone programs timer counter 2 and gates it on; sweep toggles the
// speaker's data bit from a counting loop; click feeds counter 2 single bytes.
#include "sound/speaker.h"

#include <algorithm>

#include "app/delay.h"
#include "pc/seam.h"

namespace {

constexpr std::uint16_t TIMER_MODE_PORT = 0x43;
constexpr std::uint16_t TIMER2_DATA_PORT = 0x42;
constexpr std::uint16_t SYSTEM_PORT = 0x61;

// Counter 2, low byte then high byte, mode 3 (square wave), binary counting.
constexpr std::uint8_t TIMER2_SQUARE_WAVE = 0xB6;
constexpr std::uint8_t SPEAKER_ON = 0x03;  // bit 0 gate, bit 1 data
constexpr std::uint8_t SPEAKER_OFF = 0xFC;
constexpr std::uint8_t SPEAKER_DATA = 0x02;

// Counter 2 holds 16 bits: a divisor beyond that (below 19 Hz) plays the lowest pitch
// the counter can make, about 18.2 Hz.
constexpr std::uint32_t DIVISOR_MAX = 0xFFFF;

constexpr std::uint8_t CLICK_FIRST_BYTE = 25;
constexpr std::uint32_t CLICK_END_WAIT = 10;

void speaker_on() {
    pc::outp(SYSTEM_PORT, pc::inp(SYSTEM_PORT) | SPEAKER_ON);
}
void speaker_off() {
    pc::outp(SYSTEM_PORT, pc::inp(SYSTEM_PORT) & SPEAKER_OFF);
}

// A sweep's period argument times sweep_scale, truncated; 0 becomes 1. Products beyond 16
// bits (no caller comes near) are held at 65535.
std::uint16_t scaled_period(std::uint16_t value) {
    double product = static_cast<double>(value) * static_cast<double>(delay_table.sweep_scale);
    product = std::clamp(product, 0.0, 65535.0);
    auto p = static_cast<std::uint16_t>(product);
    return p == 0 ? std::uint16_t{1} : p;
}

}  // namespace

void tone(std::uint16_t frequency) {
    if (frequency == 0) {
        speaker_off();
        return;
    }
    pc::outp(TIMER_MODE_PORT, TIMER2_SQUARE_WAVE);
    std::uint32_t divisor = std::min(TIMER_INPUT_HZ / frequency, DIVISOR_MAX);
    pc::outp(TIMER2_DATA_PORT, static_cast<std::uint8_t>(divisor & 0xFF));
    pc::outp(TIMER2_DATA_PORT, static_cast<std::uint8_t>((divisor >> 8) & 0xFF));
    speaker_on();
}

void sweep(std::uint16_t from, std::uint16_t to, std::uint16_t cycles) {
    const std::uint16_t start = scaled_period(from);
    const std::uint16_t target = scaled_period(to);

    pc::disable_interrupts();
    std::uint8_t port = pc::inp(SYSTEM_PORT);
    // The steps compare signed, as 16-bit values; the waits count unsigned.
    std::uint16_t p = start;
    while (p != target) {
        for (std::uint16_t c = 0; c < cycles; ++c) {
            port ^= SPEAKER_DATA;
            pc::outp(SYSTEM_PORT, port);
            busy_wait(p);
        }
        if (static_cast<std::int16_t>(p) < static_cast<std::int16_t>(target)) {
            ++p;
        } else {
            --p;
        }
    }
    std::uint8_t last = pc::inp(SYSTEM_PORT);
    busy_wait(delay_table.sweep_tail);
    pc::outp(SYSTEM_PORT, last & SPEAKER_OFF);
    pc::enable_interrupts();
}

void click() {
    pc::disable_interrupts();
    speaker_on();
    for (std::uint8_t v = CLICK_FIRST_BYTE; v >= 1; --v) {
        pc::outp(TIMER2_DATA_PORT, v);
        busy_wait(delay_table.click_delay);
    }
    busy_wait(CLICK_END_WAIT);
    speaker_off();
    pc::enable_interrupts();
}
