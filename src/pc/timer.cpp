/*
 * Assembles channel 2's reload value from one or two byte writes, as the last accepted mode word
 * selected, and tells the caller whether it changed.
 */
#include "pc/timer.h"

namespace pc {

void Timer::write_mode(std::uint8_t value) {
    if ((value & kChannelMask) != kChannel2) return;
    std::uint8_t access = value & kAccessMask;
    if (access == kAccessLatch) return;
    access_ = access;
    low_pending_ = false;
}

bool Timer::write_data(std::uint8_t value) {
    switch (access_) {
        case kAccessLow:
            return set_reload(value);
        case kAccessHigh:
            return set_reload(std::uint32_t{value} << 8);
        default:
            if (!low_pending_) {
                low_byte_ = value;
                low_pending_ = true;
                return false;
            }
            low_pending_ = false;
            // Low byte 0xA9, then 0x04, gives 0x04A9 or 1193.
            return set_reload(std::uint32_t{value} << 8 | low_byte_);
    }
}

bool Timer::set_reload(std::uint32_t value) {
    // Compared before storing, as effective counts: writing 0 at the start leaves 65536 and
    // returns false.
    bool changed = reload() != (value == 0 ? 65536u : value);
    reload_ = value;
    return changed;
}

}  // namespace pc
