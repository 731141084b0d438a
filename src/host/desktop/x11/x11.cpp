/*
 * Works over one private X connection: finds out whether the server is XWayland, sends the window
 * manager its client messages, reads and sets the lock keys, and drives three keyboard lights.
 * Opening the connection notes the lights as found before any call can change them; setting a
 * pattern then marks them changed, and restoring puts the note back. The destructor restores too,
 * so the lights recover even when the caller never asks. Light arrays and pattern bits share one
 * order, that of kIndicatorNames, so an index means the same light in the atoms, the notes and the
 * pattern.
 */
#include "host/desktop/x11/x11.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "host/desktop/video_choice.h"

namespace desktop {

namespace {

// Indicator names, in light-pattern bit order.
constexpr std::array<const char*, 3> kIndicatorNames = {"Scroll Lock", "Num Lock", "Caps Lock"};

// XWayland names its RandR outputs XWAYLAND0, XWAYLAND1, ...; older servers (22.1) have no
// XWAYLAND extension to ask.
bool has_xwayland_outputs(Display* d) {
    int event_base = 0;
    int error_base = 0;
    if (XRRQueryExtension(d, &event_base, &error_base) == 0) return false;
    // The "Current" call returns what the server already knows, without the hardware probe that
    // XRRGetScreenResources may start.
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
    if (res == nullptr) return false;
    bool found = false;
    for (int i = 0; i < res->noutput && !found; ++i) {
        XRROutputInfo* out = XRRGetOutputInfo(d, res, res->outputs[i]);
        if (out == nullptr) continue;
        // The view borrows the output's memory, so the comparison has to be finished before
        // XRRFreeOutputInfo.
        found = std::string_view(out->name, static_cast<std::size_t>(out->nameLen))
                    .starts_with("XWAYLAND");
        XRRFreeOutputInfo(out);
    }
    XRRFreeScreenResources(res);
    return found;
}

// A start-up notification message, in the 20-byte pieces of client messages it travels in.
void send_startup_message(Display* d, const std::string& message) {
    const Window root = DefaultRootWindow(d);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    // Never mapped: it exists so that all pieces carry the same window id, by which a receiver
    // joins them into one message. Override-redirect keeps the window manager from managing it.
    const Window sender = XCreateWindow(d, root, -100, -100, 1, 1, 0, CopyFromParent, InputOnly,
                                        CopyFromParent, CWOverrideRedirect, &attrs);
    const Atom begin = XInternAtom(d, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(d, "_NET_STARTUP_INFO", False);
    const std::size_t total = message.size() + 1;  // the terminating NUL travels too
    // A message of 45 characters gives a total of 46 and travels as pieces of 20, 20 and 6 bytes.
    // The event is zeroed on each pass, so the unused end of the last piece is NULs.
    for (std::size_t at = 0; at < total; at += 20) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = sender;
        ev.xclient.message_type = at == 0 ? begin : more;
        ev.xclient.format = 8;
        const std::size_t n = std::min<std::size_t>(20, total - at);
        std::memcpy(ev.xclient.data.b, message.c_str() + at, n);
        XSendEvent(d, root, False, PropertyChangeMask, &ev);
    }
    XDestroyWindow(d, sender);
}

}  // namespace

// Keeps Xlib's types out of the header. It owns the connection, and closing that also ends the
// selection window and with it the claim on the selection.
struct X11::Impl {
    Display* display = nullptr;
    std::array<Atom, 3> atoms{};
    Window selection_owner = 0;

    ~Impl() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

namespace {

// The map's fields copied one for one; to_map is the reverse, so a field added to the note has to
// be added in both or it is lost on restore.
IndicatorNote to_note(bool present, Bool lit, const XkbIndicatorMapRec& m) {
    IndicatorNote n;
    n.present = present;
    n.lit = lit != False;
    n.flags = m.flags;
    n.which_groups = m.which_groups;
    n.groups = m.groups;
    n.which_mods = m.which_mods;
    n.mods_mask = m.mods.mask;
    n.real_mods = m.mods.real_mods;
    n.vmods = m.mods.vmods;
    n.ctrls = static_cast<std::uint32_t>(m.ctrls);
    return n;
}

XkbIndicatorMapRec to_map(const IndicatorNote& n) {
    XkbIndicatorMapRec m{};
    m.flags = n.flags;
    m.which_groups = n.which_groups;
    m.groups = n.groups;
    m.which_mods = n.which_mods;
    m.mods.mask = n.mods_mask;
    m.mods.real_mods = n.real_mods;
    m.mods.vmods = n.vmods;
    m.ctrls = n.ctrls;
    return m;
}

}  // namespace

std::unique_ptr<X11> X11::open() {
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int reason = 0;
    int event = 0;
    int error = 0;
    Display* d = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &reason);
    if (d == nullptr) return nullptr;
    // From here the connection has an owner, so leaving early closes it.
    auto impl = std::make_unique<Impl>();
    impl->display = d;
    for (std::size_t i = 0; i < kIndicatorNames.size(); ++i) {
        impl->atoms[i] = XInternAtom(d, kIndicatorNames[i], False);
    }
    auto x = std::unique_ptr<X11>(new X11(std::move(impl)));
    int opcode = 0;
    int first_event = 0;
    int first_error = 0;
    // The outputs are listed only when the extension is absent, which spares newer servers the
    // extra requests.
    x->xwayland_ = XQueryExtension(d, "XWAYLAND", &opcode, &first_event, &first_error) != 0 ||
                   has_xwayland_outputs(d);
    x->save_indicators();
    return x;
}

X11::X11(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The body runs before impl_ is destroyed, so the connection is still open for the restore.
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

void X11::activate(unsigned long window, const std::string& startup_id) {
    Display* d = impl_->display;
    // CurrentTime stands unless the startup id yields a time of its own.
    Time time = CurrentTime;
    if (!startup_id.empty()) {
        const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
        XChangeProperty(d, window, XInternAtom(d, "_NET_STARTUP_ID", False), utf8, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(startup_id.data()),
                        static_cast<int>(startup_id.size()));
        if (auto t = startup_time(startup_id)) time = *t;
        send_startup_message(d, startup_remove_message(startup_id));
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1;  // from an application
    ev.xclient.data.l[1] = static_cast<long>(time);
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
    XFlush(d);
}

// With Caps Lock and Num Lock locked and the Scroll Lock light dark the result is 60h. Scroll Lock
// is read from its light, not from a modifier, so a pattern shown by set_lights shows up in bit
// 10h. If the state query fails, that bit is still reported.
std::uint8_t X11::lock_flags() {
    Display* d = impl_->display;
    XkbStateRec state{};
    std::uint8_t flags = 0;
    if (XkbGetState(d, XkbUseCoreKbd, &state) == Success) {
        // The modifier that carries Num Lock depends on the keymap, so it is looked up on each
        // call; 0 means no modifier has it, and Num Lock then reads as off.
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
    // Only modifiers in `affect` change; other locked ones stay. Flags of 20h lock Num Lock and
    // unlock Caps Lock, while 10h is ignored.
    const unsigned affect = LockMask | num_mask;
    unsigned values = 0;
    if ((bios_flags & 0x40) != 0) values |= LockMask;
    if ((bios_flags & 0x20) != 0) values |= num_mask;
    XkbLockModifiers(d, XkbUseCoreKbd, affect, values);
    XSync(d, False);
}

// True only for the call that takes the selection: a repeated call finds our own window as owner
// and returns false.
bool X11::claim_display() {
    Display* d = impl_->display;
    // One selection for the whole server, whatever screen DISPLAY names: its screens share
    // one keyboard and its lights, as they share the lights' note.
    const Atom selection = XInternAtom(d, "_JOX_RUNNING", False);
    if (impl_->selection_owner == 0) {
        impl_->selection_owner = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, InputOnly,
                                               nullptr, 0, nullptr);
    }
    // The server is held while we look and take, so two jox starting at once cannot both
    // find the selection free.
    XGrabServer(d);
    const Window owner = XGetSelectionOwner(d, selection);
    if (owner == None) XSetSelectionOwner(d, selection, impl_->selection_owner, CurrentTime);
    XUngrabServer(d);
    // Sends the buffered ungrab at once; until the server gets it, every other client stays held.
    XSync(d, False);
    return owner == None && XGetSelectionOwner(d, selection) == impl_->selection_owner;
}

std::array<IndicatorNote, 3> X11::indicators() {
    Display* d = impl_->display;
    std::array<IndicatorNote, 3> out{};
    for (std::size_t i = 0; i < impl_->atoms.size(); ++i) {
        int index = 0;
        Bool on = False;
        XkbIndicatorMapRec map{};
        const bool present =
            XkbGetNamedIndicator(d, impl_->atoms[i], &index, &on, &map, nullptr) != 0;
        // An absent indicator becomes a default note, so two absent ones compare equal.
        out[i] = present ? to_note(true, on, map) : IndicatorNote{};
    }
    return out;
}

void X11::put_indicators(const std::array<IndicatorNote, 3>& found) {
    Display* d = impl_->display;
    for (std::size_t i = 0; i < impl_->atoms.size(); ++i) {
        const IndicatorNote& n = found[i];
        if (!n.present) continue;
        // The server lights an indicator when its map says so or when it was set
        // explicitly, and keeps an explicit setting until it is cleared. So first, under a
        // free map that lets it be set, the explicit state: off for a light its map drives,
        // as found for any other; then the map as found, which drives the light from its
        // lock modifier again.
        XkbIndicatorMapRec free_map{};
        // Caps Lock lit by its map is set dark here and lit again by the map below if still
        // locked. A Scroll Lock light with an empty map that was found lit is set lit, since
        // nothing else would light it.
        const Bool lit = n.lit && !n.automatic() ? True : False;
        XkbSetNamedIndicator(d, impl_->atoms[i], True, lit, False, &free_map);
        XkbIndicatorMapRec map = to_map(n);
        // Changes the map alone, leaving the explicit state just set; neither call creates an
        // indicator the keyboard lacks.
        XkbSetNamedIndicator(d, impl_->atoms[i], False, False, False, &map);
    }
    XSync(d, False);
}

// A pattern of 5 lights Scroll Lock and Caps Lock and darkens Num Lock; bits above 2 are ignored.
// The empty map detaches each light from its lock until restore_lights, so save_indicators must
// not run in between, or the detached maps would become the ones restored.
void X11::set_lights(std::uint8_t pattern) {
    Display* d = impl_->display;
    changed_ = true;
    for (std::size_t i = 0; i < impl_->atoms.size(); ++i) {
        if (!found_[i].present) continue;
        XkbIndicatorMapRec free_map{};
        const Bool on = (pattern >> i) & 1 ? True : False;
        XkbSetNamedIndicator(d, impl_->atoms[i], True, on, False, &free_map);
    }
    XFlush(d);
}

// Does nothing unless set_lights ran since the last restore, so the destructor's call after an
// explicit one sends no requests.
void X11::restore_lights() {
    if (!changed_) return;
    changed_ = false;
    put_indicators(found_);
}

}  // namespace desktop
