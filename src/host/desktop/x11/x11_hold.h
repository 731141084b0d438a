// Holding JOX's windows on X11, through SDL's own connection to the X server (the grabs
// must be SDL's, or SDL would not get the keys).
//
// Each hold() looks at the X windows and puts back whatever was taken: first it grabs the
// keyboard, and when another client holds it (AlreadyGrabbed: a password dialog, a screen
// locker) it stops there and touches nothing. Otherwise the window manager is asked to show
// the windows on every desktop (switching desktops cannot hide them), an unmapped or
// iconified window is mapped again, a window not where its display is (no window manager
// to make it full screen) is moved there, a window covered by another is raised, the input
// focus comes back to the first window, and the pointer is grabbed, confined to that
// window, with a blank cursor. A round costs a handful of round trips to the server; what
// changes seldom (is there a window manager, which frames hold our windows, the desktops)
// is looked at again every few rounds and after any repair. X errors (a window of another
// client gone meanwhile) are caught, never fatal. While it lives, the X server's screen
// saver and DPMS timers are suspended.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace desktop {

// One of JOX's X windows and the display area it must cover.
struct HoldTarget {
    unsigned long window = 0;
    int x = 0, y = 0, w = 0, h = 0;
};

class X11Hold {
  public:
    // `display`: SDL's Display*.
    explicit X11Hold(void* display);
    ~X11Hold();
    X11Hold(const X11Hold&) = delete;
    X11Hold& operator=(const X11Hold&) = delete;

    struct Result {
        bool other_grab = false;  // another client holds the keyboard: nothing was done
        bool repaired = false;    // something was put back (mapped, moved, raised, focused)
        bool activate = false;    // the focus had gone: the window manager should be asked too
        bool keyboard = false;    // the keyboard grab holds
        bool pointer = false;     // the pointer grab holds
    };
    // The first target takes the focus and the grabs.
    Result hold(std::span<const HoldTarget> windows);
    // A window of ours, just made: SDL is no longer told when the pointer enters or leaves
    // it (it would let go of our pointer grab each time).
    void adopt(unsigned long window);
    // Let the pointer go (the keyboard goes with SDL's own ungrab).
    void release();

  private:
    // Every this many rounds, the things that change seldom are looked at again.
    static constexpr int kRoundsPerFullLook = 8;
    std::vector<unsigned long> stacking() const;
    bool covered(const std::vector<unsigned long>& stack, std::size_t k, const HoldTarget& t);

    void* display_;
    unsigned long blank_cursor_ = 0;
    bool saver_suspended_ = false;
    unsigned long wm_check_ = 0;  // atoms
    unsigned long wm_desktop_ = 0;
    int round_ = 0;  // 0: look at everything
    bool window_manager_ = false;
    std::vector<unsigned long> frames_;  // the root's child holding each window
    std::vector<unsigned long> inert_;   // root children that cannot cover (bypass, input only)
};

}  // namespace desktop
