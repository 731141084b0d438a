// Tries to grab the keyboard of the X display in $DISPLAY, as any other program could.
// Exit status: 0 the grab succeeded (nobody held it), 1 it was refused because another
// client holds it (AlreadyGrabbed), 2 no display or another refusal.
#include <X11/Xlib.h>

#include <cstdio>

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "try_grab: cannot open the display\n");
        return 2;
    }
    const int status =
        XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    int code = 2;
    if (status == GrabSuccess) {
        XUngrabKeyboard(d, CurrentTime);
        code = 0;
    } else if (status == AlreadyGrabbed) {
        code = 1;
    }
    std::printf("%s\n", code == 0 ? "grabbed" : code == 1 ? "already grabbed" : "refused");
    XCloseDisplay(d);
    return code;
}
