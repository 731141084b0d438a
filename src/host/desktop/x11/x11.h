// Our own connection to the X server (beside SDL's): keyboard lights through XKB named
// indicators, the lock state, one jox per display, the XWayland keyboard-grab permission
// and the window's activation at start.
//
// Lights: Scroll Lock's indicator obeys explicit changes; Caps Lock's and Num Lock's do
// only once their indicator maps are replaced by maps with no flags, after which they no
// longer follow their lock keys. The states and maps are saved when the connection opens,
// before anything can change them, and put back by restore_lights() (and the destructor)
// so that each light follows its lock again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/desktop/x11/indicator_note.h"

namespace desktop {

class X11 {
  public:
    // A connection to $DISPLAY with XKB, or nullptr.
    static std::unique_ptr<X11> open();
    ~X11();
    X11(const X11&) = delete;
    X11& operator=(const X11&) = delete;

    // The server is XWayland (mutter then honours keyboard grabs only when asked first):
    // it has the XWAYLAND extension (newer servers) or names its RandR outputs XWAYLAND<n>.
    bool is_xwayland() const { return xwayland_; }
    // Ask XWayland to let `window` grab the keyboard.
    void allow_keyboard_grab(unsigned long window);
    // Bring `window` to the front with the focus: the start-up notification of
    // `startup_id` (DESKTOP_STARTUP_ID, may be empty) ended, and the window manager asked
    // to activate it with the start-up's time, which its focus-stealing rules accept.
    void activate(unsigned long window, const std::string& startup_id);

    // Take this X server's jox selection (one for all its screens). False when another
    // client owns it (another jox runs on this server). The selection goes with the
    // connection, however jox ends.
    bool claim_display();

    // The lock state as BIOS flag bits: 40h Caps Lock, 20h Num Lock, 10h Scroll Lock.
    std::uint8_t lock_flags();
    // Caps Lock and Num Lock locked or unlocked as in `bios_flags` (the real lock keys).
    void set_locks(std::uint8_t bios_flags);

    // The indicators as they are now (Scroll Lock, Num Lock, Caps Lock).
    std::array<IndicatorNote, 3> indicators();
    // The indicators as found when the connection opened (or as last saved).
    const std::array<IndicatorNote, 3>& found_indicators() const { return found_; }
    // Save the indicators as they are now as the ones found.
    void save_indicators() { found_ = indicators(); }
    // Indicators put back as in `found`: each map as it was, a light that its map drives
    // left to its lock, any other lit or dark as it was.
    void put_indicators(const std::array<IndicatorNote, 3>& found);

    // Light pattern: bit 0 Scroll Lock, bit 1 Num Lock, bit 2 Caps Lock.
    void set_lights(std::uint8_t pattern);
    void restore_lights();

  private:
    struct Impl;
    explicit X11(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::array<IndicatorNote, 3> found_{};
    bool changed_ = false;
    bool xwayland_ = false;
};

}  // namespace desktop
