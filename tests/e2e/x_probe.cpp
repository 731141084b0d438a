// What a second X client sees of JOX, for the end-to-end tests:
//   x_probe held WINDOW...   "mapped M top T focused F": every window viewable, none covered
//                            by another client's visible managed window, the focus on one of them
//                            (1 or 0 each); exit status 0 when all three hold
//   x_probe pointer          "window 0xID at X,Y cursor hidden|shown": the innermost window
//                            under the pointer, and whether the cursor shown there is blank
//   x_probe saver            "saver on|off dpms none|on|off": the X server's screen saver
//                            and the monitor's power level
//   x_probe grab keyboard|pointer   exit 0 when this client could grab it (let go at once),
//                            1 when another client holds it (AlreadyGrabbed)
//   x_probe dialog SECONDS   what a password dialog does: grabs the keyboard (trying for two
//                            seconds), then shows a window of its own in front, for SECONDS;
//                            exit 1 when the grab was refused
//   x_probe monitor WINDOW M  asks the window manager to show full-screen WINDOW on monitor M
//                            alone (_NET_WM_FULLSCREEN_MONITORS), as a second client can
//   x_probe manager          "manager" when a client redirects the root's children (a window
//                            manager runs, EWMH or not), else "none"; exit 0 either way
// Exit status 2: no display, or a bad word.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

Window top_level(Display* d, Window w) {
    const Window root = DefaultRootWindow(d);
    for (int depth = 0; depth < 16; ++depth) {
        Window r = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        if (XQueryTree(d, w, &r, &parent, &children, &n) == 0) return w;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
    return w;
}

int held(Display* d, const std::vector<Window>& ours) {
    bool mapped = true;
    std::vector<Window> frames;
    std::vector<XWindowAttributes> areas;
    for (Window w : ours) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, w, &a) == 0 || a.map_state != IsViewable) mapped = false;
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(d, w, a.root, 0, 0, &x, &y, &child);
        a.x = x;
        a.y = y;
        areas.push_back(a);
        frames.push_back(top_level(d, w));
    }
    bool top = true;
    Window r = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &r, &parent, &children, &n);
    for (std::size_t k = 0; k < ours.size(); ++k) {
        bool above = false;
        for (unsigned i = 0; i < n; ++i) {
            if (children[i] == frames[k]) {
                above = true;
                continue;
            }
            if (!above || std::find(frames.begin(), frames.end(), children[i]) != frames.end()) {
                continue;
            }
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, children[i], &a) == 0) continue;
            const XWindowAttributes& o = areas[k];
            const bool overlap = a.x < o.x + o.width && o.x < a.x + a.width &&
                                 a.y < o.y + o.height && o.y < a.y + a.height;
            // Windows that bypass the window manager (its own popups, menus, tooltips)
            // come and go by themselves and take nothing: only managed windows count.
            if (a.map_state == IsViewable && a.c_class == InputOutput && !a.override_redirect &&
                overlap) {
                top = false;
            }
        }
    }
    if (children != nullptr) XFree(children);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    const bool focused = std::find(ours.begin(), ours.end(), focus) != ours.end();
    std::printf("mapped %d top %d focused %d\n", mapped, top, focused);
    return mapped && top && focused ? 0 : 1;
}

int pointer(Display* d) {
    Window root = 0;
    Window child = 0;
    int rx = 0;
    int ry = 0;
    int wx = 0;
    int wy = 0;
    unsigned mask = 0;
    Window inner = DefaultRootWindow(d);
    XQueryPointer(d, inner, &root, &child, &rx, &ry, &wx, &wy, &mask);
    while (child != 0) {
        inner = child;
        XQueryPointer(d, inner, &root, &child, &rx, &ry, &wx, &wy, &mask);
    }
    int event = 0;
    int error = 0;
    const char* cursor = "unknown";
    if (XFixesQueryExtension(d, &event, &error)) {
        if (XFixesCursorImage* image = XFixesGetCursorImage(d)) {
            bool blank = true;
            for (unsigned long i = 0; i < static_cast<unsigned long>(image->width) * image->height;
                 ++i) {
                if ((image->pixels[i] >> 24) != 0) blank = false;
            }
            cursor = blank ? "hidden" : "shown";
            XFree(image);
        }
    }
    std::printf("window 0x%lx at %d,%d cursor %s\n", inner, rx, ry, cursor);
    return 0;
}

int saver(Display* d) {
    int event = 0;
    int error = 0;
    const char* state = "none";
    if (XScreenSaverQueryExtension(d, &event, &error)) {
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (info != nullptr && XScreenSaverQueryInfo(d, DefaultRootWindow(d), info)) {
            state = info->state == ScreenSaverOn ? "on" : "off";
        }
        XFree(info);
    }
    const char* dpms = "none";
    if (DPMSQueryExtension(d, &event, &error) && DPMSCapable(d)) {
        CARD16 level = 0;
        BOOL enabled = False;
        DPMSInfo(d, &level, &enabled);
        dpms = level == DPMSModeOn ? "on" : "off";
    }
    std::printf("saver %s dpms %s\n", state, dpms);
    return 0;
}

int grab(Display* d, const char* what) {
    const Window root = DefaultRootWindow(d);
    int status = 0;
    if (std::strcmp(what, "keyboard") == 0) {
        status = XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
    } else if (std::strcmp(what, "pointer") == 0) {
        status = XGrabPointer(d, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                              None, CurrentTime);
        if (status == GrabSuccess) XUngrabPointer(d, CurrentTime);
    } else {
        return 2;
    }
    XSync(d, False);
    std::printf("%s %s\n", what, status == GrabSuccess ? "grabbed" : "already grabbed");
    return status == GrabSuccess ? 0 : status == AlreadyGrabbed ? 1 : 2;
}

int dialog(Display* d, int seconds) {
    const Window root = DefaultRootWindow(d);
    // The grab first (the root window is always viewable), so that the dialog holds the
    // keyboard from the moment it shows.
    // Tried for two seconds, as screen lockers try.
    int status = AlreadyGrabbed;
    for (int i = 0; i < 40 && status != GrabSuccess; ++i) {
        status = XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status != GrabSuccess) {
            struct timespec t {
                0, 50'000'000
            };
            nanosleep(&t, nullptr);
        }
    }
    if (status != GrabSuccess) {
        std::printf("dialog: the keyboard grab was refused\n");
        return 1;
    }
    const Window w = XCreateSimpleWindow(d, root, 100, 100, 300, 200, 0, 0, 0xFFFFFF);
    XMapRaised(d, w);
    XSync(d, False);
    std::printf("dialog 0x%lx\n", w);
    std::fflush(stdout);
    for (int i = 0; i < seconds * 10; ++i) {
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
        }
        struct timespec t {
            0, 100'000'000
        };
        nanosleep(&t, nullptr);
    }
    XUngrabKeyboard(d, CurrentTime);
    XDestroyWindow(d, w);
    XSync(d, False);
    return 0;
}

int monitor(Display* d, Window w, long m) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "_NET_WM_FULLSCREEN_MONITORS", False);
    ev.xclient.format = 32;
    for (int edge = 0; edge < 4; ++edge) ev.xclient.data.l[edge] = m;
    ev.xclient.data.l[4] = 2;  // asked by a pager or the like
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
    XSync(d, False);
    return 0;
}

int manager(Display* d) {
    XWindowAttributes a{};
    const bool runs = XGetWindowAttributes(d, DefaultRootWindow(d), &a) != 0 &&
                      (a.all_event_masks & SubstructureRedirectMask) != 0;
    std::printf("%s\n", runs ? "manager" : "none");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "x_probe: cannot open the display\n");
        return 2;
    }
    int code = 2;
    if (std::strcmp(argv[1], "held") == 0 && argc > 2) {
        std::vector<Window> ours;
        for (int i = 2; i < argc; ++i) ours.push_back(std::strtoul(argv[i], nullptr, 0));
        code = held(d, ours);
    } else if (std::strcmp(argv[1], "pointer") == 0) {
        code = pointer(d);
    } else if (std::strcmp(argv[1], "monitor") == 0 && argc > 3) {
        code = monitor(d, std::strtoul(argv[2], nullptr, 0), std::atol(argv[3]));
    } else if (std::strcmp(argv[1], "manager") == 0) {
        code = manager(d);
    } else if (std::strcmp(argv[1], "saver") == 0) {
        code = saver(d);
    } else if (std::strcmp(argv[1], "dialog") == 0 && argc > 2) {
        code = dialog(d, std::atoi(argv[2]));
    } else if (std::strcmp(argv[1], "grab") == 0 && argc > 2) {
        code = grab(d, argv[2]);
    }
    XCloseDisplay(d);
    return code;
}
