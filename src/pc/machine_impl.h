// The inside of the Machine: its devices and how a seam call runs on them.
//
// Used by machine.cpp and seam.cpp (and white-box tests). Each seam call is
//   boundary()   machine events due (keyboard bytes, replies, repeats), the host's
//                deadline, then a pending keyboard interrupt;
//   its own operation, traced at now_ns;
//   charge(cost) the call's cost from pc/clock.h.
// The fast path of boundary() is two comparisons: now_ns against next_due_ns, and the
// IRQ1 request latch.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/pic.h"
#include "pc/system_port.h"
#include "pc/timer.h"
#include "pc/trace.h"
#include "pc/video.h"

namespace pc {

struct Machine::Impl {
    Impl(Machine& self, MachineConfig config, Host& host);

    Machine& self;
    MachineConfig config;
    Host& host;

    std::int64_t now_ns = 0;
    std::int64_t host_deadline_ns = kNever_ns;
    std::int64_t next_due_ns = kNever_ns;  // the earlier of the keyboard's next event and
                                           // the host's deadline
    Trace* trace = nullptr;
    KeyInputObserver* key_observer = nullptr;

    Pic pic;
    Timer timer;
    SystemPort system_port;
    Keyboard keyboard;
    Bios bios;
    Dos dos;
    VideoAdapter video;
    std::optional<std::uint8_t> console_scan;  // the scan code after a console read of 0

    void boundary() {
        if (now_ns >= next_due_ns) run_due();
        if (pic.irq1_deliverable()) deliver_irq1();
    }
    void charge(std::int64_t cost_ns) { now_ns += cost_ns; }
    void reschedule() { next_due_ns = std::min(keyboard.next_event_ns(), host_deadline_ns); }
    // Runs every keyboard event due by now_ns, then the host's deadline if reached (the
    // host may post input at now_ns, which is then run too).
    void run_due();
    void advance_to(std::int64_t t_ns);
    void deliver_irq1();
    // The BIOS's own keyboard interrupt handler: nothing of it is traced.
    void bios_keyboard_interrupt();

    void port_write(std::uint16_t port, std::uint8_t value);
    std::uint8_t port_read(std::uint16_t port);

    // Waits, with interrupts on, until the BIOS buffer holds a key for service `fn`.
    void wait_for_key(std::uint8_t fn);
};

}  // namespace pc
