// Interrupt controller, interrupt vectors and the CPU's interrupt flag.
//
// Ports:
//   20h write  20h = non-specific end of interrupt, 61h = specific EOI for IRQ1: the
//              keyboard interrupt leaves service. Other command words are ignored.
//   20h read   the request latch (bit 1 = IRQ1 requested).
//   21h r/w    the interrupt mask; bit 1 set holds IRQ1 back.
// Only IRQ1 (the keyboard) is wired. A request is latched until it is delivered; once
// delivered, IRQ1 stays in service until the end of interrupt, so its handler never runs
// inside itself. The timer tick (IRQ0) is not emulated: the DOS clock follows virtual
// time directly (see dos.h).
#pragma once

#include <array>
#include <cstdint>

#include "pc/seam.h"

namespace pc {

class Pic {
  public:
    static constexpr std::uint8_t kEoi = 0x20;
    static constexpr std::uint8_t kSpecificEoiIrq1 = 0x61;
    static constexpr std::uint8_t kIrq1Bit = 0x02;
    static constexpr int kKeyboardVector = 9;

    // The keyboard controller raises IRQ1.
    void request_irq1() { irq1_requested_ = true; }
    // IRQ1 can be delivered now: requested, not masked, not in service, interrupts on.
    bool irq1_deliverable() const {
        return irq1_requested_ && interrupts_enabled && !irq1_in_service_ &&
               (mask_ & kIrq1Bit) == 0;
    }
    // The CPU takes the interrupt: the request is cleared and IRQ1 enters service.
    void accept_irq1() {
        irq1_requested_ = false;
        irq1_in_service_ = true;
    }
    bool irq1_requested() const { return irq1_requested_; }
    bool irq1_in_service() const { return irq1_in_service_; }

    void write_command(std::uint8_t value);                 // port 20h
    std::uint8_t read_command() const;                      // port 20h
    void write_mask(std::uint8_t value) { mask_ = value; }  // port 21h
    std::uint8_t read_mask() const { return mask_; }

    // Interrupt vectors 0 to 255; a number outside that range reads as none and is not set.
    Handler vector(int n) const;
    void set_vector(int n, Handler handler);

    // The CPU's interrupt flag (cli / sti).
    bool interrupts_enabled = true;

  private:
    bool irq1_requested_ = false;
    bool irq1_in_service_ = false;
    std::uint8_t mask_ = 0;
    std::array<Handler, 256> vectors_{};
};

}  // namespace pc
