// Prints the X server's keyboard indicator state (XKB) as a hexadecimal mask of the lit
// indicators, the locked modifiers, and for Caps Lock and Num Lock whether the light and the
// lock are on: "leds 0x3 locks 0x12 caps 1/1 num 1/1". Exit status 2 without a display or
// XKB. With --check: exit status 1 when a light differs from its lock.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>

namespace {

bool lit(Display* d, const char* name) {
    Bool on = False;
    int index = 0;
    return XkbGetNamedIndicator(d, XInternAtom(d, name, False), &index, &on, nullptr, nullptr) &&
           on;
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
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
    const unsigned num_mask = XkbKeysymToModifiers(d, XK_Num_Lock);
    const bool caps_light = lit(d, "Caps Lock");
    const bool num_light = lit(d, "Num Lock");
    const bool caps_lock = (locks.locked_mods & LockMask) != 0;
    const bool num_lock = num_mask != 0 && (locks.locked_mods & num_mask) != 0;
    std::printf("leds 0x%x locks 0x%x caps %d/%d num %d/%d\n", state,
                static_cast<unsigned>(locks.locked_mods), caps_light, caps_lock, num_light,
                num_lock);
    XCloseDisplay(d);
    return check && (caps_light != caps_lock || num_light != num_lock) ? 1 : 0;
}
