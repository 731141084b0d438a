#include "host/desktop/x11/x11_hold.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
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
bool ewmh_manager_runs(Display* d, Atom check) {
    const ::Window w = window_property(d, DefaultRootWindow(d), check);
    return w != 0 && window_property(d, w, check) == w;
}

// Any window manager: some client redirects the root's children (xmonad says nothing else).
bool redirected(Display* d) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, DefaultRootWindow(d), &a) != 0 &&
           (a.all_event_masks & SubstructureRedirectMask) != 0;
}

// Whether the window manager lists `atom` in _NET_SUPPORTED.
bool supported(Display* d, Atom list, Atom atom) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 4096, False, XA_ATOM, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
        if (type == XA_ATOM && format == 32) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            found = std::find(atoms, atoms + items, atom) != atoms + items;
        }
        XFree(data);
    }
    return found;
}

// Asks the window manager to make full-screen window `w` cover monitor `m` (Xinerama's
// index) alone.
void fullscreen_on(Display* d, ::Window w, Atom name, int m) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = name;
    ev.xclient.format = 32;
    for (int edge = 0; edge < 4; ++edge) ev.xclient.data.l[edge] = m;
    ev.xclient.data.l[4] = 1;  // asked by the application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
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

bool X11Hold::ours(unsigned long window) const {
    return contains(windows_, window);
}

// The index of the monitor a target covers, in Xinerama's order (what
// _NET_WM_FULLSCREEN_MONITORS counts), or -1.
int X11Hold::monitor_of(const HoldTarget& t) const {
    for (std::size_t i = 0; i < monitors_.size(); ++i) {
        const Monitor& m = monitors_[i];
        if (m.x == t.x && m.y == t.y && m.w == t.w && m.h == t.h) return static_cast<int>(i);
    }
    return -1;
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
    wm_state_ = XInternAtom(d, "WM_STATE", False);
    net_wm_state_ = XInternAtom(d, "_NET_WM_STATE", False);
    net_supported_ = XInternAtom(d, "_NET_SUPPORTED", False);
    fullscreen_monitors_ = XInternAtom(d, "_NET_WM_FULLSCREEN_MONITORS", False);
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
    // go of the pointer grab it does not know of; pointer input is of no use here. Being
    // covered is heard of (VisibilityNotify), so that a look need not ask.
    XSelectInput(d, window,
                 (a.your_event_mask & ~(EnterWindowMask | LeaveWindowMask)) | VisibilityChangeMask);
    if (!contains(windows_, window)) windows_.push_back(window);
    pace_.taken();
}

void X11Hold::map(unsigned long window) {
    auto* d = static_cast<Display*>(display_);
    XMapRaised(d, window);
    XFlush(d);
    pace_.taken();
}

void X11Hold::withdraw(unsigned long window) {
    auto* d = static_cast<Display*>(display_);
    XWithdrawWindow(d, window, DefaultScreen(d));
    XFlush(d);
}

bool X11Hold::taken(const void* event) {
    const auto& ev = *static_cast<const XEvent*>(event);
    bool taken = false;
    switch (ev.type) {
        case UnmapNotify:
            taken = ours(ev.xunmap.window);
            break;
        case ReparentNotify:
            taken = ours(ev.xreparent.window);
            break;
        case ConfigureNotify:
            taken = ours(ev.xconfigure.window);
            break;
        case VisibilityNotify:
            taken = ours(ev.xvisibility.window) && ev.xvisibility.state != VisibilityUnobscured;
            break;
        case FocusOut:
            // Not the one our own keyboard grab sends (mode NotifyGrab).
            taken = ours(ev.xfocus.window) && ev.xfocus.detail != NotifyInferior &&
                    ev.xfocus.mode != NotifyGrab;
            break;
        case PropertyNotify:
            taken = ours(ev.xproperty.window) &&
                    (ev.xproperty.atom == net_wm_state_ || ev.xproperty.atom == wm_state_ ||
                     ev.xproperty.atom == wm_desktop_);
            break;
        default:
            break;
    }
    if (taken) pace_.taken();
    return taken;
}

void X11Hold::release() {
    auto* d = static_cast<Display*>(display_);
    XUngrabPointer(d, CurrentTime);
    XFlush(d);
}

X11Hold::Result X11Hold::hold(std::span<const HoldTarget> windows) {
    Result result;
    if (windows.empty()) return result;
    windows_.clear();
    for (const HoldTarget& t : windows) windows_.push_back(t.window);
    // Nothing heard, everything held at the last look, and that look recent: nothing to ask.
    const HoldPace::Clock::time_point now = HoldPace::Clock::now();
    if (!pace_.full_look_due(now) && frames_.size() == windows.size()) {
        result.keyboard = true;
        result.pointer = true;
        return result;
    }
    pace_.full_look(now);
    return look(windows);
}

// What changes seldom: whether a window manager runs and what it offers, the frames it put
// our windows in, the monitors, our windows on every desktop.
void X11Hold::seldom_look(std::span<const HoldTarget> windows) {
    auto* d = static_cast<Display*>(display_);
    ewmh_ = ewmh_manager_runs(d, wm_check_);
    window_manager_ = ewmh_ || redirected(d);
    monitors_request_ = ewmh_ && supported(d, net_supported_, fullscreen_monitors_);
    frames_.clear();
    for (const HoldTarget& t : windows) frames_.push_back(top_level(d, t.window));
    inert_.clear();
    monitors_.clear();
    int n = 0;
    if (XRRMonitorInfo* list = XRRGetMonitors(d, DefaultRootWindow(d), True, &n)) {
        for (int i = 0; i < n; ++i) {
            monitors_.push_back({list[i].x, list[i].y, list[i].width, list[i].height});
        }
        XRRFreeMonitors(list);
    }
    if (ewmh_) {
        for (const HoldTarget& t : windows) {
            if (desktop_of(d, t.window, wm_desktop_) != 0xFFFFFFFFL) {
                show_on_all_desktops(d, t.window, wm_desktop_);
            }
        }
    }
}

X11Hold::Result X11Hold::look(std::span<const HoldTarget> windows) {
    Result result;
    auto* d = static_cast<Display*>(display_);
    const ErrorTrap trap(d);
    const ::Window root = DefaultRootWindow(d);

    if (looks_ == 0 || frames_.size() != windows.size()) seldom_look(windows);
    looks_ = (looks_ + 1) % kLooksPerSeldomLook;

    // Where each window is, and the first viewable one: it takes the grabs (any of our
    // windows will do, SDL gets the keys of each) and the focus.
    std::vector<XWindowAttributes> attrs(windows.size());
    std::size_t anchor = windows.size();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (XGetWindowAttributes(d, windows[i].window, &attrs[i]) == 0) {
            attrs[i].map_state = IsUnmapped;
        } else if (attrs[i].map_state == IsViewable && anchor == windows.size()) {
            anchor = i;
        }
    }
    const ::Window main = windows[anchor == windows.size() ? 0 : anchor].window;

    // Grabbed first: AlreadyGrabbed (a password dialog, a screen locker) ends the round with
    // nothing touched; a window not yet viewable is grabbed at a later round.
    const int keyboard = XGrabKeyboard(d, main, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keyboard == AlreadyGrabbed || keyboard == GrabFrozen) {
        result.other_grab = true;
        pace_.taken();  // the next look, once it lets go, is a full one
        return result;
    }
    result.keyboard = keyboard == GrabSuccess;
    // Buttons only: motion is of no use and would only wake the host.
    const unsigned mask = ButtonPressMask | ButtonReleaseMask;
    result.pointer = XGrabPointer(d, main, False, mask, GrabModeAsync, GrabModeAsync, main,
                                  blank_cursor_, CurrentTime) == GrabSuccess;

    // The repairs: at once, and once a second while the window manager (or another client)
    // keeps undoing them (hold_pace.h).
    const HoldPace::Clock::time_point now = HoldPace::Clock::now();
    const bool may_repair = pace_.may_repair(now);
    bool repaired = false;
    bool activate = false;

    // Mapped again: an iconified or unmapped window. Each window on its own monitor: with
    // no window manager nobody makes the windows full screen, so they are put there; a
    // manager is asked to and the window is moved too (a manager that floats it honours the
    // move).
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const HoldTarget& t = windows[i];
        const XWindowAttributes& a = attrs[i];
        if (a.map_state != IsViewable) {
            if (may_repair) XMapRaised(d, t.window);
            repaired = true;
            activate = true;
            continue;
        }
        int x = a.x;
        int y = a.y;
        if (window_manager_ || frames_[i] != t.window) {
            ::Window child = 0;
            XTranslateCoordinates(d, t.window, root, 0, 0, &x, &y, &child);
        }
        // A border the manager drew around it is left alone (xmonad draws one round every
        // window).
        const int b = a.border_width;
        if ((x == t.x || x - b == t.x) && (y == t.y || y - b == t.y) && a.width == t.w &&
            a.height == t.h) {
            continue;
        }
        repaired = true;
        if (!may_repair) continue;
        if (monitors_request_) {
            if (const int m = monitor_of(t); m >= 0)
                fullscreen_on(d, t.window, fullscreen_monitors_, m);
        }
        XMoveResizeWindow(d, t.window, t.x, t.y, static_cast<unsigned>(t.w),
                          static_cast<unsigned>(t.h));
    }

    // Raised: a window covered by another client's window.
    const std::vector<unsigned long> stack = stacking();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (attrs[i].map_state != IsViewable) continue;
        if (!contains(stack, frames_[i])) {
            looks_ = 0;  // reframed: looked at again in the next round
            repaired = true;
        } else if (covered(stack, i, windows[i])) {
            if (may_repair) XRaiseWindow(d, windows[i].window);
            repaired = true;
            activate = true;
        }
    }

    // Focused: the focus elsewhere (another client's window, nowhere) comes back to our
    // first viewable window. On any of ours it stays where the manager put it.
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (anchor < windows.size() && !ours(focus)) {
        if (may_repair) XSetInputFocus(d, main, RevertToParent, CurrentTime);
        repaired = true;
        activate = true;
    }

    if (repaired && may_repair) looks_ = 0;
    // Backing off: the host looks again at its own pace (the windows' events bring a look
    // sooner), unless a grab is still missing.
    result.repaired = (repaired && may_repair) || !result.keyboard || !result.pointer;
    result.activate = activate && may_repair;
    pace_.looked(!repaired && result.keyboard && result.pointer, repaired, now);
    return result;
}

}  // namespace desktop
