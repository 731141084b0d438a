// Our own connection to the X server (beside SDL's): keyboard lights through XKB named
// indicators, the lock state, and the XWayland keyboard-grab permission.
//
// Lights: Scroll Lock's indicator obeys explicit changes; Caps Lock's and Num Lock's do
// only once their indicator maps are replaced by maps with no flags, after which they no
// longer follow their lock keys. The maps and states found are saved on the first change
// and put back by restore_lights() (and by the destructor), whatever way the run ends.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace desktop {

class X11 {
  public:
    // A connection to $DISPLAY with XKB, or nullptr.
    static std::unique_ptr<X11> open();
    ~X11();
    X11(const X11&) = delete;
    X11& operator=(const X11&) = delete;

    // The server is XWayland (mutter then honours keyboard grabs only when asked first).
    bool is_xwayland() const { return xwayland_; }
    // Ask XWayland to let `window` grab the keyboard.
    void allow_keyboard_grab(unsigned long window);

    // The lock state as BIOS flag bits: 40h Caps Lock, 20h Num Lock, 10h Scroll Lock.
    std::uint8_t lock_flags();
    // Caps Lock and Num Lock locked or unlocked as in `bios_flags` (the real lock keys).
    void set_locks(std::uint8_t bios_flags);

    // Light pattern: bit 0 Scroll Lock, bit 1 Num Lock, bit 2 Caps Lock.
    void set_lights(std::uint8_t pattern);
    void restore_lights();

  private:
    struct Impl;
    explicit X11(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    bool xwayland_ = false;
};

}  // namespace desktop
