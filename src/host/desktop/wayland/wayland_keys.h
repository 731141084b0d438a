// The compositor's keys as USB usages, the names the rest of the host gives keys by.
//
// wl_keyboard names a key by its xkb keycode, which is the Linux input code plus 8 on every
// real keyboard (the position, whatever the layout). A virtual keyboard (wtype, a remote
// desktop) brings a keymap of its own whose keycodes mean nothing: there the key's name in
// the keymap, else its plain symbol, says which key of a US keyboard it stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace desktop {

// The USB usage of a Linux input code (KEY_A = 30 is usage 4), or nothing for a code no
// PC keyboard has.
std::optional<int> usage_for_evdev(std::uint32_t code);

class KeyTable {
  public:
    // The table of a keymap in xkb's text form (what wl_keyboard's keymap event hands over);
    // nothing when it cannot be compiled.
    static std::optional<KeyTable> from_text(std::string_view keymap);

    // The usage of the key wl_keyboard's key event names (the xkb keycode less 8).
    std::optional<int> usage(std::uint32_t key) const;
    // Each key's character on its plain level (first layout), by usage: what the keymap
    // types with no modifier.
    const std::vector<std::pair<int, char32_t>>& unshifted() const { return unshifted_; }

  private:
    std::vector<int> usages_;  // by xkb keycode; 0: none
    std::vector<std::pair<int, char32_t>> unshifted_;
};

}  // namespace desktop
