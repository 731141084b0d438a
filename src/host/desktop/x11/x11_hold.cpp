#include "host/desktop/x11/x11_hold.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <vector>

namespace desktop {

namespace {

// X errors while a hold runs: counted, never fatal (Xlib's default handler ends the process,
// and any window of another client can vanish between two requests).
int g_trapped_errors = 0;

int trap_error(Display*, XErrorEvent*) {
    ++g_trapped_errors;
    return 0;
}

class ErrorTrap {
  public:
    explicit ErrorTrap(Display* d) : display_(d) {
        g_trapped_errors = 0;
        previous_ = XSetErrorHandler(trap_error);
    }
    ~ErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

  private:
    Display* display_;
    XErrorHandler previous_ = nullptr;
};

// The window property `name` of type WINDOW, or 0.
::Window window_property(Display* d, ::Window w, Atom name) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ::Window value = 0;
    if (XGetWindowProperty(d, w, name, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
        if (type == XA_WINDOW && format == 32 && items == 1) {
            value = *reinterpret_cast<::Window*>(data);
        }
        XFree(data);
    }
    return value;
}

// The window's desktop as the window manager keeps it (_NET_WM_DESKTOP), or -1 for none.
long desktop_of(Display* d, ::Window w, Atom name) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(d, w, name, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
        if (type == XA_CARDINAL && format == 32 && items == 1) {
            value = static_cast<long>(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFUL);
        }
        XFree(data);
    }
    return value;
}

// Asks the window manager to show `w` on every desktop, so that switching desktops (a
// second client can ask for it) never takes it away.
void show_on_all_desktops(Display* d, ::Window w, Atom name) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = name;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 0xFFFFFFFFL;  // all desktops
    ev.xclient.data.l[1] = 1;            // asked by the application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
}

// A window manager that says so (the EWMH check window, pointing at itself).
bool window_manager_runs(Display* d, Atom check) {
    const ::Window w = window_property(d, DefaultRootWindow(d), check);
    return w != 0 && window_property(d, w, check) == w;
}

// The child of the root window that holds `w` (the window manager's frame, or `w` itself).
::Window top_level(Display* d, ::Window w) {
    const ::Window root = DefaultRootWindow(d);
    for (int depth = 0; depth < 16; ++depth) {
        ::Window r = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned n = 0;
        if (XQueryTree(d, w, &r, &parent, &children, &n) == 0) return w;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
    return w;
}

bool overlaps(const XWindowAttributes& a, const HoldTarget& t) {
    const int x1 = a.x + a.width + 2 * a.border_width;
    const int y1 = a.y + a.height + 2 * a.border_width;
    return a.x < t.x + t.w && t.x < x1 && a.y < t.y + t.h && t.y < y1;
}

bool contains(const std::vector<unsigned long>& list, unsigned long w) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

}  // namespace

// The children of the root window, bottom to top.
std::vector<unsigned long> X11Hold::stacking() const {
    auto* d = static_cast<Display*>(display_);
    ::Window r = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned n = 0;
    std::vector<unsigned long> list;
    if (XQueryTree(d, DefaultRootWindow(d), &r, &parent, &children, &n) != 0 &&
        children != nullptr) {
        list.assign(children, children + n);
        XFree(children);
    }
    return list;
}

// Is any visible window of another client stacked above frame `k` over its target's area?
// Windows that bypass the window manager (menus, tooltips, a compositor's output) and input
// windows are left out: raising cannot put us above the first, the second show nothing, and
// the grabs keep the clicks of both from the child. They are remembered, so that each is
// asked about once.
bool X11Hold::covered(const std::vector<unsigned long>& stack, std::size_t k, const HoldTarget& t) {
    auto* d = static_cast<Display*>(display_);
    auto it = std::find(stack.begin(), stack.end(), frames_[k]);
    if (it == stack.end()) return false;
    for (++it; it != stack.end(); ++it) {
        if (contains(frames_, *it) || contains(inert_, *it)) continue;
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, *it, &a) == 0) continue;
        if (a.override_redirect != 0 || a.c_class != InputOutput) {
            inert_.push_back(*it);
            continue;
        }
        if (a.map_state == IsViewable && overlaps(a, t)) return true;
    }
    return false;
}

X11Hold::X11Hold(void* display) : display_(display) {
    auto* d = static_cast<Display*>(display_);
    // A cursor of one pixel that shows nothing, for the pointer grab.
    static const char kNoBits[1] = {0};
    const Pixmap empty = XCreateBitmapFromData(d, DefaultRootWindow(d), kNoBits, 1, 1);
    XColor black{};
    blank_cursor_ = XCreatePixmapCursor(d, empty, empty, &black, &black, 0, 0);
    XFreePixmap(d, empty);
    wm_check_ = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    wm_desktop_ = XInternAtom(d, "_NET_WM_DESKTOP", False);
    // The X server's screen saver and power-saving (DPMS) timers stay suspended while we
    // live (SDL asks the same when it was built with this extension; the server counts the
    // requests, and ends them all when the connection closes, however the program ends).
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (XScreenSaverQueryExtension(d, &event, &error) != 0 &&
        XScreenSaverQueryVersion(d, &major, &minor) != 0 && (major > 1 || minor >= 1)) {
        XScreenSaverSuspend(d, True);
        saver_suspended_ = true;
    }
}

X11Hold::~X11Hold() {
    auto* d = static_cast<Display*>(display_);
    release();
    if (saver_suspended_) XScreenSaverSuspend(d, False);
    if (blank_cursor_ != 0) XFreeCursor(d, blank_cursor_);
    XFlush(d);
}

void X11Hold::adopt(unsigned long window) {
    auto* d = static_cast<Display*>(display_);
    const ErrorTrap trap(d);
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, window, &a) == 0) return;
    // SDL answers every pointer crossing, the one our own grab makes included, by letting
    // go of the pointer grab it does not know of; pointer input is of no use here.
    XSelectInput(d, window, a.your_event_mask & ~(EnterWindowMask | LeaveWindowMask));
}

void X11Hold::release() {
    auto* d = static_cast<Display*>(display_);
    XUngrabPointer(d, CurrentTime);
    XFlush(d);
}

X11Hold::Result X11Hold::hold(std::span<const HoldTarget> windows) {
    Result result;
    if (windows.empty()) return result;
    auto* d = static_cast<Display*>(display_);
    const ErrorTrap trap(d);
    const ::Window main = windows[0].window;

    const int keyboard = XGrabKeyboard(d, main, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keyboard == AlreadyGrabbed || keyboard == GrabFrozen) {
        result.other_grab = true;
        return result;
    }

    // What changes seldom is looked at again every few rounds, after a repair, and when the
    // windows changed: whether a window manager runs, the frames it put our windows in, our
    // windows on every desktop.
    const bool full = round_ == 0 || frames_.size() != windows.size();
    round_ = (round_ + 1) % kRoundsPerFullLook;
    if (full) {
        window_manager_ = window_manager_runs(d, wm_check_);
        frames_.clear();
        for (const HoldTarget& t : windows) frames_.push_back(top_level(d, t.window));
        inert_.clear();
        if (window_manager_) {
            for (const HoldTarget& t : windows) {
                if (desktop_of(d, t.window, wm_desktop_) != 0xFFFFFFFFL) {
                    show_on_all_desktops(d, t.window, wm_desktop_);
                }
            }
        }
    }

    // Mapped again: an iconified or unmapped window (the grabs wait for the map). With no
    // window manager nobody makes the windows full screen: they are put on their displays.
    bool unmapped = false;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const HoldTarget& t = windows[i];
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, t.window, &a) == 0) continue;
        if (a.map_state != IsViewable) {
            XMapRaised(d, t.window);
            unmapped = true;
        } else if (!window_manager_ && frames_[i] == t.window &&
                   (a.x != t.x || a.y != t.y || a.width != t.w || a.height != t.h)) {
            XMoveResizeWindow(d, t.window, t.x, t.y, static_cast<unsigned>(t.w),
                              static_cast<unsigned>(t.h));
            result.repaired = true;
        }
    }
    if (unmapped) {
        round_ = 0;
        result.repaired = true;
        result.activate = true;
        return result;
    }

    // Raised: a window covered by another client's window.
    const std::vector<unsigned long> stack = stacking();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!contains(stack, frames_[i])) {
            round_ = 0;  // reframed: looked at again in the next round
            result.repaired = true;
        } else if (covered(stack, i, windows[i])) {
            XRaiseWindow(d, windows[i].window);
            result.repaired = true;
            result.activate = true;
        }
    }

    // Focused: the focus elsewhere (another client's window, another of ours, nowhere) comes
    // back to the first window, the one SDL keeps the keyboard grab for.
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus != main) {
        XSetInputFocus(d, main, RevertToParent, CurrentTime);
        result.repaired = true;
        result.activate = true;
    }

    result.keyboard = keyboard == GrabSuccess;
    if (!result.keyboard) {
        result.keyboard =
            XGrabKeyboard(d, main, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    }
    // Buttons only: motion is of no use and would only wake the host.
    const unsigned mask = ButtonPressMask | ButtonReleaseMask;
    result.pointer = XGrabPointer(d, main, False, mask, GrabModeAsync, GrabModeAsync, main,
                                  blank_cursor_, CurrentTime) == GrabSuccess;
    if (!result.keyboard || !result.pointer) result.repaired = true;
    if (result.repaired) round_ = 0;
    return result;
}

}  // namespace desktop
