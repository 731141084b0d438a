/*
 * Keeps IRQ1's service state and a bounds-checked table of interrupt vectors.
 */
#include "pc/pic.h"

namespace pc {

void Pic::write_command(std::uint8_t value) {
    if (value == kEoi || value == kSpecificEoiIrq1) irq1_in_service_ = false;
}

std::uint8_t Pic::read_command() const {
    // Gives 02h or 0; reading leaves the request latched.
    return irq1_requested_ ? kIrq1Bit : 0;
}

Handler Pic::vector(int n) const {
    if (n < 0 || n >= static_cast<int>(vectors_.size())) return nullptr;
    return vectors_[static_cast<std::size_t>(n)];
}

void Pic::set_vector(int n, Handler handler) {
    if (n < 0 || n >= static_cast<int>(vectors_.size())) return;
    vectors_[static_cast<std::size_t>(n)] = handler;
}

}  // namespace pc
