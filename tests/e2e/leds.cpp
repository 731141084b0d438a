// Prints the X server's keyboard indicator state (XKB) as a hexadecimal mask of the lit
// indicators, and the locked modifiers: "leds 0x3 locks 0x12". Exit status 2 without a
// display or XKB.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>

int main() {
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int reason = 0;
    Display* d = XkbOpenDisplay(nullptr, nullptr, nullptr, &major, &minor, &reason);
    if (d == nullptr) {
        std::fprintf(stderr, "leds: cannot open the display with XKB\n");
        return 2;
    }
    unsigned state = 0;
    XkbStateRec locks{};
    if (XkbGetIndicatorState(d, XkbUseCoreKbd, &state) != Success ||
        XkbGetState(d, XkbUseCoreKbd, &locks) != Success) {
        XCloseDisplay(d);
        return 2;
    }
    std::printf("leds 0x%x locks 0x%x\n", state, static_cast<unsigned>(locks.locked_mods));
    XCloseDisplay(d);
    return 0;
}
