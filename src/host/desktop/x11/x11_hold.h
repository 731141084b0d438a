// Holding JOX's windows on X11, through SDL's own connection to the X server (the grabs
// must be SDL's, or SDL would not get the keys).
//
// A look (hold()) first grabs the keyboard and the pointer on the first of our windows that
// is viewable, and when another client holds the keyboard (AlreadyGrabbed: a password
// dialog, a screen locker) it stops there and touches nothing. Then it puts back whatever
// was taken: the window manager is asked to show the windows on every desktop (switching
// desktops cannot hide them), an unmapped or iconified window is mapped again, a window not
// on its own monitor is sent back there (the window manager is asked through
// _NET_WM_FULLSCREEN_MONITORS where it offers that, and the window is moved too; with no
// window manager it is only moved), a window covered by another is raised, the focus comes
// back to our windows when it went elsewhere (any of ours will do: a manager that moves it
// between them is not fought), and the grabs are taken again once a window is viewable.
//
// Looks are cheap to ask for: an X event on one of our windows that can mean something was
// taken (unmapped, reparented, obscured, moved, focus gone, its state changed: see taken())
// makes the next look a full one; with none, a full look comes only every five
// seconds and a look in between sends nothing to the server. When the window manager keeps
// undoing a repair, the repairs back off to one a second (the grabs are still taken).
// X errors (a window of another client gone meanwhile) are caught, never fatal. While it
// lives, the X server's screen saver and DPMS timers are suspended.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/desktop/x11/hold_pace.h"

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
    // The first viewable target takes the grabs and the focus.
    Result hold(std::span<const HoldTarget> windows);
    // A window of ours, just made: SDL is no longer told when the pointer enters or leaves
    // it (it would let go of our pointer grab each time), and we hear when it is covered.
    void adopt(unsigned long window);
    // Show a window of ours without waiting for the window manager to map it (SDL waits for
    // ever, and a tiling manager may never map a second full-screen window).
    void map(unsigned long window);
    // Withdraw a window of ours (a request SDL would not make for a window it never saw
    // mapped).
    void withdraw(unsigned long window);
    // An X event SDL got (an XEvent*): whether it may mean that one of our windows was
    // taken, so that the next look must be a full one.
    bool taken(const void* event);
    // The next look is a full one (SDL let go of a grab, say).
    void look_again() { pace_.taken(); }
    // Let the pointer go (the keyboard goes with SDL's own ungrab).
    void release();

  private:
    // Every this many full looks, the things that change seldom are looked at again.
    static constexpr int kLooksPerSeldomLook = 8;

    Result look(std::span<const HoldTarget> windows);
    void seldom_look(std::span<const HoldTarget> windows);
    std::vector<unsigned long> stacking() const;
    bool covered(const std::vector<unsigned long>& stack, std::size_t k, const HoldTarget& t);
    bool ours(unsigned long window) const;
    int monitor_of(const HoldTarget& t) const;

    void* display_;
    unsigned long blank_cursor_ = 0;
    bool saver_suspended_ = false;
    unsigned long wm_check_ = 0;  // atoms
    unsigned long wm_desktop_ = 0;
    unsigned long wm_state_ = 0;
    unsigned long net_wm_state_ = 0;
    unsigned long net_supported_ = 0;
    unsigned long fullscreen_monitors_ = 0;
    HoldPace pace_;
    int looks_ = 0;                       // 0: the seldom things too
    bool window_manager_ = false;         // any manager (it redirects the root's children)
    bool ewmh_ = false;                   // one that says so (EWMH)
    bool monitors_request_ = false;       // it offers _NET_WM_FULLSCREEN_MONITORS
    std::vector<unsigned long> windows_;  // ours, as last given
    std::vector<unsigned long> frames_;   // the root's child holding each window
    std::vector<unsigned long> inert_;    // root children that cannot cover (bypass, input only)
    struct Monitor {
        int x = 0, y = 0, w = 0, h = 0;
    };
    std::vector<Monitor> monitors_;  // the X server's monitors, in Xinerama's order
};

}  // namespace desktop
