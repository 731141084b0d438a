// One X indicator (Scroll Lock, Num Lock or Caps Lock) as the X server keeps it: what the
// lights' note records of it and what X11::put_indicators puts back.
#pragma once

#include <cstdint>

namespace desktop {

// One X indicator as found: whether it existed, whether it was lit, and its map (the fields
// of an XKB indicator map).
struct IndicatorNote {
    bool present = false;
    bool lit = false;
    std::uint8_t flags = 0;
    std::uint8_t which_groups = 0;
    std::uint8_t groups = 0;
    std::uint8_t which_mods = 0;
    std::uint8_t mods_mask = 0;
    std::uint8_t real_mods = 0;
    std::uint16_t vmods = 0;
    std::uint32_t ctrls = 0;

    // The map lights the indicator by itself (from modifiers, groups or controls).
    bool automatic() const {
        const bool by_mods = which_mods != 0 && (mods_mask != 0 || real_mods != 0 || vmods != 0);
        const bool by_groups = which_groups != 0 && groups != 0;
        return by_mods || by_groups || ctrls != 0;
    }
    bool operator==(const IndicatorNote&) const = default;
};

}  // namespace desktop
