// The virtual clock: what each seam call costs, and the DOS clock tick.
//
// Every seam call charges one of these amounts of virtual time. The costs were chosen so
// that the start-up calibration (reading the DOS time of day for 2000 ms) counts about
// 2300 reads, the speed the program's sounds and pauses were tuned for.
#pragma once

#include <cstdint>
#include <limits>

namespace pc {

// "Never": the time of an event that is not scheduled.
inline constexpr std::int64_t kNever_ns = std::numeric_limits<std::int64_t>::max();

inline constexpr std::int64_t kMicrosecond_ns = 1'000;
inline constexpr std::int64_t kMillisecond_ns = 1'000'000;
inline constexpr std::int64_t kSecond_ns = 1'000'000'000;

// --- costs of the seam calls ---
inline constexpr std::int64_t kPortAccess_ns = 1 * kMicrosecond_ns;      // outp, inp
inline constexpr std::int64_t kCountingPass_ns = 4 * kMicrosecond_ns;    // one pass of count_passes
inline constexpr std::int64_t kDosTimeOfDay_ns = 870 * kMicrosecond_ns;  // dos::get_time
// cli, sti, get/set vector, BIOS data area peek/poke: one instruction or so.
inline constexpr std::int64_t kInstruction_ns = 1 * kMicrosecond_ns;
// A BIOS keyboard service call (interrupt 16h), not counting any wait for a key.
inline constexpr std::int64_t kBiosService_ns = 10 * kMicrosecond_ns;
// Every other DOS service: date, calendar time, console, environment, files, memory.
inline constexpr std::int64_t kDosService_ns = 100 * kMicrosecond_ns;
// The BIOS's own keyboard interrupt handler, per byte.
inline constexpr std::int64_t kBiosKeyboardHandler_ns = 20 * kMicrosecond_ns;
// A call into the video adapter, plus a rate per pixel the drawing call touches.
inline constexpr std::int64_t kVideoCall_ns = 1 * kMicrosecond_ns;
inline constexpr std::int64_t kVideoPixel_ns = 50;

// --- the DOS clock ---
// The timer's input clock; the system clock ticks every 65536 of its cycles
// (65536 / 1193180 s, about 54.9 ms).
inline constexpr std::int64_t kTimerInput_hz = 1'193'180;
inline constexpr std::int64_t kTickCycles = 65'536;
// One tick in virtual time: 54,925,493 ns (rounded down).
inline constexpr std::int64_t kTick_ns = kTickCycles * kSecond_ns / kTimerInput_hz;

}  // namespace pc
