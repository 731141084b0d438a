/*
 * Talks to the X server over one private connection to read and set the keyboard's locks and
 * lights. Everything starts at open(), which fills the shared Impl with the display and the
 * indicator atoms; the other methods work on that. The first set_lights() stores what it found in
 * Impl, and restore_lights() plays it back, so the connection must outlive the restore.
 */
#include "host/desktop/x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace desktop {

namespace {

// Indicator names, in light-pattern bit order.
constexpr std::array<const char*, 3> kIndicatorNames = {"Scroll Lock", "Num Lock", "Caps Lock"};

}  // namespace

struct X11::Impl {
    Display* display = nullptr;
    std::array<Atom, 3> atoms{};
    std::array<XkbIndicatorMapRec, 3> saved_maps{};
    std::array<Bool, 3> saved_states{};
    std::array<bool, 3> have_indicator{};
    bool saved = false;

    // Runs after the body of ~X11(), so the lights are put back before the connection closes.
    ~Impl() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

std::unique_ptr<X11> X11::open() {
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int reason = 0;
    int event = 0;
    int error = 0;
    Display* d = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &reason);
    if (d == nullptr) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->display = d;
    for (std::size_t i = 0; i < kIndicatorNames.size(); ++i) {
        // False creates a missing atom, so this says nothing about whether the keyboard has such a
        // light; set_lights() finds that out.
        impl->atoms[i] = XInternAtom(d, kIndicatorNames[i], False);
    }
    auto x = std::unique_ptr<X11>(new X11(std::move(impl)));
    int opcode = 0;
    int first_event = 0;
    int first_error = 0;
    x->xwayland_ = XQueryExtension(d, "XWAYLAND", &opcode, &first_event, &first_error) != 0;
    return x;
}

X11::X11(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11::~X11() {
    restore_lights();
}

void X11::allow_keyboard_grab(unsigned long window) {
    Display* d = impl_->display;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(d, "_XWAYLAND_MAY_GRAB_KEYBOARD", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
    XFlush(d);
}

// Caps Lock and Num Lock come from the locked modifiers, Scroll Lock from its light, so a light
// set by set_lights() counts too. Caps locked with the Scroll light on gives 0x40 | 0x10 = 0x50.
std::uint8_t X11::lock_flags() {
    Display* d = impl_->display;
    XkbStateRec state{};
    std::uint8_t flags = 0;
    if (XkbGetState(d, XkbUseCoreKbd, &state) == Success) {
        // Num Lock has no fixed modifier bit, so the keymap is asked; 0 means no modifier carries
        // it.
        const unsigned num_mask = XkbKeysymToModifiers(d, XK_Num_Lock);
        if ((state.locked_mods & LockMask) != 0) flags |= 0x40;
        if (num_mask != 0 && (state.locked_mods & num_mask) != 0) flags |= 0x20;
    }
    int index = 0;
    Bool on = False;
    if (XkbGetNamedIndicator(d, impl_->atoms[0], &index, &on, nullptr, nullptr) && on) {
        flags |= 0x10;
    }
    return flags;
}

void X11::set_locks(std::uint8_t bios_flags) {
    Display* d = impl_->display;
    const unsigned num_mask = XkbKeysymToModifiers(d, XK_Num_Lock);
    // Modifiers in `affect` but not in `values` are unlocked: 0x20 locks Num Lock and releases
    // Caps Lock. Bit 0x10 is ignored.
    const unsigned affect = LockMask | num_mask;
    unsigned values = 0;
    if ((bios_flags & 0x40) != 0) values |= LockMask;
    if ((bios_flags & 0x20) != 0) values |= num_mask;
    XkbLockModifiers(d, XkbUseCoreKbd, affect, values);
    XSync(d, False);
}

void X11::set_lights(std::uint8_t pattern) {
    Display* d = impl_->display;
    // Saved only once, or a second call would store our own free maps as the originals.
    if (!impl_->saved) {
        for (std::size_t i = 0; i < impl_->atoms.size(); ++i) {
            int index = 0;
            impl_->have_indicator[i] =
                XkbGetNamedIndicator(d, impl_->atoms[i], &index, &impl_->saved_states[i],
                                     &impl_->saved_maps[i], nullptr) != 0;
        }
        impl_->saved = true;
    }
    for (std::size_t i = 0; i < impl_->atoms.size(); ++i) {
        if (!impl_->have_indicator[i]) continue;
        XkbIndicatorMapRec free_map{};
        // Pattern 5 (binary 101) lights Scroll Lock and Caps Lock and turns Num Lock off.
        const Bool on = (pattern >> i) & 1 ? True : False;
        XkbSetNamedIndicator(d, impl_->atoms[i], True, on, False, &free_map);
    }
    XFlush(d);
}

void X11::restore_lights() {
    if (!impl_->saved) return;
    Display* d = impl_->display;
    for (std::size_t i = 0; i < impl_->atoms.size(); ++i) {
        if (!impl_->have_indicator[i]) continue;
        // First the state as found, while our free map still lets it be set; then the map
        // as found, after which a light driven by its lock modifier follows that again.
        XkbSetNamedIndicator(d, impl_->atoms[i], True, impl_->saved_states[i], False, nullptr);
        XkbSetNamedIndicator(d, impl_->atoms[i], False, False, False, &impl_->saved_maps[i]);
    }
    XSync(d, False);
    // The next set_lights() saves afresh, and a repeated restore does nothing.
    impl_->saved = false;
}

}  // namespace desktop
