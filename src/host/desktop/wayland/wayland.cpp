/*
 * Speaks the Wayland protocol directly: it binds the compositor's globals, keeps a full-screen
 * window on each described output or else a single window, and shares picture memory with the
 * compositor. Listener callbacks run while events are dispatched; they update the shared Impl and
 * collect keys, focus changes and redraw requests in its input, which wait() hands to the caller.
 * Drawing goes in pairs, canvas() for a buffer and then commit() to show it. A broken connection
 * is only noted where it is found outside wait(), and wait() throws it.
 */
#include "host/desktop/wayland/wayland.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
// Generated into the build tree from wayland-protocols by wayland-scanner.
#include <idle-inhibit-unstable-v1-client-protocol.h>
#include <keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h>
#include <xdg-activation-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include "host/desktop/wayland/wayland_keys.h"

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

// What was taken back (shortcuts, full screen) is asked for again, but not more often.
constexpr std::chrono::milliseconds kAskAgainAfter{1000};
// Buffers the compositor may hold at once before we wait for one back.
constexpr std::size_t kMostBuffers = 3;
// A keymap larger than this is refused (they are some 50 kB).
constexpr std::uint32_t kMostKeymapBytes = 1u << 24;
// A normal window's size until the compositor says another.
constexpr int kWindowedWidth = 640;
constexpr int kWindowedHeight = 480;

// A rectangle of the picture, x1 and y1 exclusive.
struct Area {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    // Grows to the smallest rectangle around both, which may cover more than the two: {0,0,10,10}
    // with {20,5,30,8} becomes {0,0,30,10}.
    void add(const Area& a) {
        if (a.empty()) return;
        // Without this case the zeros of an empty area would pull the corner to 0,0.
        if (empty()) {
            *this = a;
            return;
        }
        x0 = std::min(x0, a.x0);
        y0 = std::min(y0, a.y0);
        x1 = std::max(x1, a.x1);
        y1 = std::max(y1, a.y1);
    }
};

// Owns a wl_buffer and our mapping of the memory behind it. Its address is the data of the release
// listener, so it is held by unique_ptr and cannot be copied.
struct Buffer {
    wl_buffer* buffer = nullptr;
    void* memory = MAP_FAILED;
    std::size_t size = 0;
    bool busy = false;  // the compositor still reads it
    Area stale;         // changed in the picture since this buffer was drawn

    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    // mmap() reports failure as MAP_FAILED and not as null, so that value marks "no mapping".
    // Destroying the wl_buffer also ends its release events, which would otherwise reach a freed
    // Buffer.
    ~Buffer() {
        if (buffer != nullptr) wl_buffer_destroy(buffer);
        if (memory != MAP_FAILED) munmap(memory, size);
    }
};

// commit() sets busy and this clears it; until then, drawing into the memory could show up half
// done on the screen.
void on_buffer_release(void* data, wl_buffer* /*buffer*/) {
    static_cast<Buffer*>(data)->busy = false;
}
const wl_buffer_listener kBufferListener = {on_buffer_release};

// ask_shortcuts() moves a window to asked; the compositor's answer then moves it to held
// (on_active) or taken_back (on_inactive). hold() asks again only from not_asked and taken_back.
enum class Shortcuts { not_asked, asked, held, taken_back };

// Binding a version above the offered one is a protocol error, and one above the wanted one could
// bring events the listeners have no function for. With 7 offered and 5 wanted, 5 is bound; with 3
// offered, 3.
template <class T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface& iface, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, &iface, std::min(offered, wanted)));
}

}  // namespace

// Holds the protocol objects and all state. The static functions are C callbacks: their data
// pointer is the Impl, an Output or a Win, whichever was given when the listener was added, so
// those objects must not move in memory while their listeners live.
struct WaylandDisplay::Impl {
    struct Output {
        Impl* owner = nullptr;
        std::uint32_t name = 0;  // the registry's
        wl_output* output = nullptr;
        int scale = 1;
        bool done = false;  // its first description is complete
        Output() = default;
        Output(const Output&) = delete;
        Output& operator=(const Output&) = delete;
        ~Output() {
            // The release request, which tells the compositor, exists only from a certain
            // wl_output version on; for older ones just our side's proxy is dropped.
            if (output == nullptr) return;
            if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
                wl_output_release(output);
            } else {
                wl_output_destroy(output);
            }
        }
    };

    struct Win {
        Impl* owner = nullptr;
        std::uint32_t id = 0;
        std::uint32_t output_name = 0;  // 0: no output of its own
        wl_output* output = nullptr;
        int scale = 1;
        wl_surface* surface = nullptr;
        xdg_surface* xsurface = nullptr;
        xdg_toplevel* toplevel = nullptr;
        zwp_keyboard_shortcuts_inhibitor_v1* inhibitor = nullptr;
        zwp_idle_inhibitor_v1* idle = nullptr;
        Shortcuts shortcuts = Shortcuts::not_asked;
        Clock::time_point shortcuts_asked_at{};
        Clock::time_point fullscreen_asked_at{};
        // The compositor's last configure, and what it says once acknowledged.
        int next_w = 0, next_h = 0;
        bool next_fullscreen = false;
        bool configured = false;
        bool fullscreen = false;
        int width = 0, height = 0;  // in the compositor's units
        // Set by the first commit(), so that the activation token is considered only as a window
        // first appears.
        bool committed = false;
        std::vector<std::unique_ptr<Buffer>> buffers;
        Buffer* drawing = nullptr;  // the buffer the last canvas() handed out
        Buffer* newest = nullptr;   // the buffer committed last
        // The size in pixels that the buffers were made for; canvas() throws them away when the
        // window's size times its scale differs.
        int buffer_w = 0, buffer_h = 0;

        Win() = default;
        Win(const Win&) = delete;
        Win& operator=(const Win&) = delete;
        // The order matters: xdg-shell wants the toplevel gone before its xdg_surface, and that
        // before the wl_surface. The inhibitors refer to the surface and so go ahead of it too.
        ~Win() {
            buffers.clear();
            if (inhibitor != nullptr) zwp_keyboard_shortcuts_inhibitor_v1_destroy(inhibitor);
            if (idle != nullptr) zwp_idle_inhibitor_v1_destroy(idle);
            if (toplevel != nullptr) xdg_toplevel_destroy(toplevel);
            if (xsurface != nullptr) xdg_surface_destroy(xsurface);
            if (surface != nullptr) wl_surface_destroy(surface);
        }
    };

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wm_base = nullptr;
    wl_seat* seat = nullptr;
    std::uint32_t seat_name = 0;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    zwp_keyboard_shortcuts_inhibit_manager_v1* inhibit_manager = nullptr;
    zwp_idle_inhibit_manager_v1* idle_manager = nullptr;
    xdg_activation_v1* activation = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;
    std::vector<std::unique_ptr<Win>> windows;
    std::uint32_t next_id = 1;
    // Points into windows without owning, so whatever removes a window has to clear it first when
    // it is the focused one.
    Win* focus = nullptr;
    bool shown = false;
    bool windowed = false;
    std::string token;
    std::optional<KeyTable> keys;
    WaylandInput input;     // what came in since the last wait
    // Kept in step with the strokes put into input.keys: key() changes both together, so each
    // press reported is followed by one release before the next press of that usage.
    std::vector<int> down;  // the keys held, by usage
    bool lost = false;
    std::string lost_message;

    // Windows go before the outputs and managers they were made from, and the connection goes
    // last, since destroying a proxy needs it. Each pointer may still be null, because connect()
    // can give up halfway.
    ~Impl() {
        windows.clear();
        outputs.clear();
        if (pointer != nullptr) wl_pointer_destroy(pointer);
        if (keyboard != nullptr) wl_keyboard_destroy(keyboard);
        if (activation != nullptr) xdg_activation_v1_destroy(activation);
        if (idle_manager != nullptr) zwp_idle_inhibit_manager_v1_destroy(idle_manager);
        if (inhibit_manager != nullptr) {
            zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(inhibit_manager);
        }
        if (seat != nullptr) wl_seat_destroy(seat);
        if (wm_base != nullptr) xdg_wm_base_destroy(wm_base);
        if (shm != nullptr) wl_shm_destroy(shm);
        if (compositor != nullptr) wl_compositor_destroy(compositor);
        if (registry != nullptr) wl_registry_destroy(registry);
        if (display != nullptr) wl_display_disconnect(display);
    }

    // The connection failed: said once, then every wait throws it.
    [[noreturn]] void fail() {
        lost = true;
        if (lost_message.empty()) {
            // EPROTO means that the compositor rejected a request; only then can the interface,
            // object and code be asked for. Other errors are plain errno values.
            const int error = wl_display_get_error(display);
            if (error == EPROTO) {
                const wl_interface* iface = nullptr;
                std::uint32_t object = 0;
                const std::uint32_t code = wl_display_get_protocol_error(display, &iface, &object);
                lost_message = "the Wayland compositor ended the connection (protocol error " +
                               std::to_string(code) + " on " +
                               (iface != nullptr ? iface->name : "an object") + ")";
            } else {
                // With no error stored the value is 0, whose text would read like success, so
                // EPIPE is named.
                lost_message = std::string("the connection to the Wayland compositor was lost (") +
                               std::strerror(error != 0 ? error : EPIPE) + ")";
            }
        }
        throw DisplayLost{lost_message};
    }
    // A request that could not be sent leaves the failure to the next wait.
    void flush() {
        // EAGAIN is no loss: the socket is full for the moment, the requests stay in libwayland's
        // buffer, and wait() flushes again.
        if (wl_display_flush(display) < 0 && errno != EAGAIN) lost = true;
    }

    // Null for a surface that is not one of our windows, including the null surface that an event
    // carries when its window has already been destroyed here.
    Win* window_of(wl_surface* surface) {
        for (auto& w : windows) {
            if (w->surface == surface) return w.get();
        }
        return nullptr;
    }
    // An id that a caller kept after its window closed finds nothing, so callers have to expect
    // nullptr.
    Win* window_by_id(std::uint32_t id) {
        for (auto& w : windows) {
            if (w->id == id) return w.get();
        }
        return nullptr;
    }

    // --- the registry ---
    static void on_global(void* data, wl_registry* registry, std::uint32_t name,
                          const char* interface, std::uint32_t version) {
        // Of each global only the first one offered is bound, except for outputs, each of which
        // gets its own entry. This runs during connect() and again whenever the compositor adds
        // something later.
        auto* self = static_cast<Impl*>(data);
        const std::string_view iface = interface;
        if (iface == wl_compositor_interface.name && self->compositor == nullptr) {
            self->compositor =
                bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4);
        } else if (iface == wl_shm_interface.name && self->shm == nullptr) {
            self->shm = bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
        } else if (iface == xdg_wm_base_interface.name && self->wm_base == nullptr) {
            self->wm_base = bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 3);
            // libwayland keeps the pointer to a listener and does not copy the table, so these
            // tables are static.
            static const xdg_wm_base_listener kListener = {on_ping};
            xdg_wm_base_add_listener(self->wm_base, &kListener, self);
        } else if (iface == wl_seat_interface.name && self->seat == nullptr) {
            self->seat = bind<wl_seat>(registry, name, wl_seat_interface, version, 5);
            self->seat_name = name;
            static const wl_seat_listener kListener = {on_capabilities, on_seat_name};
            wl_seat_add_listener(self->seat, &kListener, self);
        } else if (iface == wl_output_interface.name) {
            auto out = std::make_unique<Output>();
            out->name = name;
            out->output = bind<wl_output>(registry, name, wl_output_interface, version, 3);
            // The last two slots are for events of wl_output version 4; at most version 3 is
            // bound, so they are not called and may be null.
            static const wl_output_listener kListener = {
                on_output_geometry, on_output_mode, on_output_done,
                on_output_scale,    nullptr,        nullptr};
            out->owner = self;
            // The Output itself is the callback data. It lives on the heap, so its address
            // survives both the move into the vector and the vector's growth.
            wl_output_add_listener(out->output, &kListener, out.get());
            self->outputs.push_back(std::move(out));
        } else if (iface == zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name &&
                   self->inhibit_manager == nullptr) {
            self->inhibit_manager = bind<zwp_keyboard_shortcuts_inhibit_manager_v1>(
                registry, name, zwp_keyboard_shortcuts_inhibit_manager_v1_interface, version, 1);
        } else if (iface == zwp_idle_inhibit_manager_v1_interface.name &&
                   self->idle_manager == nullptr) {
            self->idle_manager = bind<zwp_idle_inhibit_manager_v1>(
                registry, name, zwp_idle_inhibit_manager_v1_interface, version, 1);
        } else if (iface == xdg_activation_v1_interface.name && self->activation == nullptr) {
            self->activation =
                bind<xdg_activation_v1>(registry, name, xdg_activation_v1_interface, version, 1);
        }
    }
    static void on_global_remove(void* data, wl_registry* /*registry*/, std::uint32_t name) {
        auto* self = static_cast<Impl*>(data);
        auto& outs = self->outputs;
        // The registry reports removals by number only, for all kinds of globals; a number that
        // belongs to no output is ignored.
        const auto gone = std::find_if(outs.begin(), outs.end(),
                                       [name](const auto& o) { return o->name == name; });
        if (gone == outs.end()) return;
        // Its window first, then the output.
        std::erase_if(self->windows, [&](const std::unique_ptr<Win>& w) {
            if (w->output_name != name) return false;
            if (self->focus == w.get()) self->focus = nullptr;
            return true;
        });
        outs.erase(gone);
        // When the last output went in full-screen mode, this opens one window without an output,
        // so that there is still something to draw on.
        self->sync_windows();
    }

    static void on_ping(void* data, xdg_wm_base* base, std::uint32_t serial) {
        // A compositor may take a client that does not answer for hung, so the pong is flushed at
        // once and does not wait for the next wait().
        xdg_wm_base_pong(base, serial);
        static_cast<Impl*>(data)->flush();
    }

    // --- outputs ---
    static Output* output_of(void* data) { return static_cast<Output*>(data); }
    static void on_output_geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t,
                                   std::int32_t, std::int32_t, const char*, const char*,
                                   std::int32_t) {}
    static void on_output_mode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t,
                               std::int32_t) {}
    static void on_output_scale(void* data, wl_output* /*output*/, std::int32_t factor) {
        // A scale of 0 or less would give buffers without pixels; a huge one would ask for
        // enormous buffers.
        output_of(data)->scale = std::clamp(factor, 1, 8);
    }
    static void on_output_done(void* data, wl_output* /*output*/) {
        Output* out = output_of(data);
        // The compositor sends this event after every change, but windows are matched to outputs
        // only after the first. Waiting for it means the scale is known by then, which
        // make_window() copies.
        if (out->done) return;
        out->done = true;
        out->owner->sync_windows();
    }

    // --- the seat ---
    static void on_capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
        auto* self = static_cast<Impl*>(data);
        const bool has_keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
        const bool has_pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
        // Each event gives the full set of capabilities, so a device is created or dropped only
        // when its bit disagrees with what we hold. Otherwise a repeated event would create a
        // second keyboard.
        if (has_keyboard && self->keyboard == nullptr) {
            self->keyboard = wl_seat_get_keyboard(seat);
            static const wl_keyboard_listener kListener = {on_keymap, on_enter,     on_leave,
                                                           on_key,    on_modifiers, on_repeat_info};
            wl_keyboard_add_listener(self->keyboard, &kListener, self);
        } else if (!has_keyboard && self->keyboard != nullptr) {
            wl_keyboard_destroy(self->keyboard);
            self->keyboard = nullptr;
            self->focus = nullptr;
        }
        if (has_pointer && self->pointer == nullptr) {
            self->pointer = wl_seat_get_pointer(seat);
            // The seat is bound at version 5 at most and the pointer inherits that, so the last
            // slot, for an event of a later version, stays null.
            static const wl_pointer_listener kListener = {
                on_pointer_enter,         on_pointer_leave,
                on_pointer_motion,        on_pointer_button,
                on_pointer_axis,          on_pointer_frame,
                on_pointer_axis_source,   on_pointer_axis_stop,
                on_pointer_axis_discrete, nullptr};
            wl_pointer_add_listener(self->pointer, &kListener, self);
        } else if (!has_pointer && self->pointer != nullptr) {
            wl_pointer_destroy(self->pointer);
            self->pointer = nullptr;
        }
    }
    static void on_seat_name(void*, wl_seat*, const char*) {}

    static void on_keymap(void* data, wl_keyboard* /*keyboard*/, std::uint32_t format,
                          std::int32_t fd, std::uint32_t size) {
        auto* self = static_cast<Impl*>(data);
        // A keymap of another format, an empty one or one over 16 MiB is passed over, and the
        // table read before stays in use.
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && size <= kMostKeymapBytes) {
            void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (text != MAP_FAILED) {
                if (auto table = KeyTable::from_text(
                        std::string_view(static_cast<const char*>(text), size))) {
                    self->keys = std::move(*table);
                }
                munmap(text, size);
            }
        }
        // The descriptor is ours once the event arrives, whatever became of the keymap; without
        // this close, each keymap event would leak one.
        close(fd);
    }
    // A key pressed or released, once: the keys held are remembered, so that a focus that
    // comes with keys already down presses them and one that goes lets them go.
    void key(int usage, bool pressed) {
        const auto at = std::find(down.begin(), down.end(), usage);
        // Drops whatever changes nothing: a press of a key already held (true == true) and a
        // release of one that is not (false == false). Two keys that map to one usage thus count
        // as one.
        if (pressed == (at != down.end())) return;
        if (pressed) {
            down.push_back(usage);
        } else {
            down.erase(at);
        }
        input.keys.push_back({usage, pressed});
    }
    std::optional<int> usage_of(std::uint32_t key) const {
        // Until a keymap has been read, the evdev code is translated directly. Once there is a
        // table it alone decides, and a key it does not know gives nothing.
        return keys ? keys->usage(key) : usage_for_evdev(key);
    }

    static void on_enter(void* data, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                         wl_surface* surface, wl_array* held) {
        auto* self = static_cast<Impl*>(data);
        // Keys already down as the focus comes (a virtual keyboard's first key may come so).
        const auto* k = static_cast<const std::uint32_t*>(held->data);
        // wl_array counts bytes, not elements: a size of 8 holds two keys.
        for (std::size_t i = 0; i < held->size / sizeof(std::uint32_t); ++i) {
            if (auto usage = self->usage_of(k[i])) self->key(*usage, true);
        }
        Win* w = self->window_of(surface);
        self->focus = w;
        // Recorded even when the surface is none of our windows; it also makes the next wait()
        // return without sleeping.
        self->input.focus_changed = true;
        // Each focus gain asks for this window's shortcuts anew unless they are held.
        if (w != nullptr && w->shortcuts != Shortcuts::held) self->ask_shortcuts(*w);
    }
    static void on_leave(void* data, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                         wl_surface* surface) {
        auto* self = static_cast<Impl*>(data);
        // The surface is null when its window was destroyed before the event came. A leave for a
        // window other than the focused one must not take the focus from that one.
        if (surface == nullptr || self->window_of(surface) == self->focus) self->focus = nullptr;
        self->input.focus_changed = true;
        // Keys are no longer ours: none stays down.
        while (!self->down.empty()) self->key(self->down.back(), false);
    }
    static void on_key(void* data, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                       std::uint32_t /*time*/, std::uint32_t key, std::uint32_t state) {
        auto* self = static_cast<Impl*>(data);
        // Pressed or released; anything else (a compositor's own repeat) is dropped, as the
        // emulated keyboard repeats by itself.
        if (state != WL_KEYBOARD_KEY_STATE_PRESSED && state != WL_KEYBOARD_KEY_STATE_RELEASED) {
            return;
        }
        const std::optional<int> usage = self->usage_of(key);
        // A key without a usage is dropped here, before key(), so it never appears among the held
        // ones.
        if (!usage) return;
        self->key(*usage, state == WL_KEYBOARD_KEY_STATE_PRESSED);
    }
    static void on_modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                             std::uint32_t, std::uint32_t) {}
    static void on_repeat_info(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

    static void on_pointer_enter(void* /*data*/, wl_pointer* pointer, std::uint32_t serial,
                                 wl_surface* /*surface*/, wl_fixed_t, wl_fixed_t) {
        // A client has to set the cursor anew at each enter, with that enter's serial; a null
        // surface hides it.
        wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);  // no cursor over our windows
    }
    static void on_pointer_leave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
    static void on_pointer_motion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
    static void on_pointer_button(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
                                  std::uint32_t) {}
    static void on_pointer_axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
    static void on_pointer_frame(void*, wl_pointer*) {}
    static void on_pointer_axis_source(void*, wl_pointer*, std::uint32_t) {}
    static void on_pointer_axis_stop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
    static void on_pointer_axis_discrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

    // --- shortcuts ---
    static void on_active(void* data, zwp_keyboard_shortcuts_inhibitor_v1* /*inhibitor*/) {
        static_cast<Win*>(data)->shortcuts = Shortcuts::held;
    }
    static void on_inactive(void* data, zwp_keyboard_shortcuts_inhibitor_v1* /*inhibitor*/) {
        auto* w = static_cast<Win*>(data);
        w->shortcuts = Shortcuts::taken_back;
        // Asking at once each time could go round and round with a compositor that keeps refusing.
        // Taken back 300 ms after the request, the window is only marked, and hold() asks again
        // once a full second has passed.
        if (Clock::now() - w->shortcuts_asked_at >= kAskAgainAfter) w->owner->ask_shortcuts(*w);
    }
    void ask_shortcuts(Win& w) {
        // Without the protocol or a seat the state stays as it was, so shortcuts_asked() goes on
        // to report false.
        if (inhibit_manager == nullptr || seat == nullptr) return;
        // One inhibitor a surface: the old one goes first.
        if (w.inhibitor != nullptr) zwp_keyboard_shortcuts_inhibitor_v1_destroy(w.inhibitor);
        w.inhibitor = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(inhibit_manager,
                                                                                  w.surface, seat);
        static const zwp_keyboard_shortcuts_inhibitor_v1_listener kListener = {on_active,
                                                                               on_inactive};
        // The window is the callback data. Its destructor destroys the inhibitor, so no answer can
        // arrive for a window that is gone.
        zwp_keyboard_shortcuts_inhibitor_v1_add_listener(w.inhibitor, &kListener, &w);
        w.shortcuts = Shortcuts::asked;
        w.shortcuts_asked_at = Clock::now();
        flush();
    }

    // --- windows ---
    static void on_toplevel_configure(void* data, xdg_toplevel* /*toplevel*/, std::int32_t w,
                                      std::int32_t h, wl_array* states) {
        auto* win = static_cast<Win*>(data);
        // Only noted here: the size and states take effect together in on_xdg_configure(), the
        // event that closes the group.
        win->next_w = w;
        win->next_h = h;
        // Each configure lists all states that hold, so a missing entry means that full screen is
        // off.
        win->next_fullscreen = false;
        const auto* s = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
            if (s[i] == XDG_TOPLEVEL_STATE_FULLSCREEN) win->next_fullscreen = true;
        }
    }
    static void on_toplevel_close(void*, xdg_toplevel*) {}  // only the program ends it
    static void on_toplevel_bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
    static void on_toplevel_capabilities(void*, xdg_toplevel*, wl_array*) {}
    static void on_xdg_configure(void* data, xdg_surface* xsurface, std::uint32_t serial) {
        auto* w = static_cast<Win*>(data);
        Impl& self = *w->owner;
        // The acknowledgement has to come before the commit that answers this configure, and the
        // drawing follows later through canvas() and commit().
        xdg_surface_ack_configure(xsurface, serial);
        int width = w->next_w;
        int height = w->next_h;
        // Zero means that the size is left to us. If either side is missing, both are replaced: a
        // first configure of 0 x 600 gives 640 x 480, a later one keeps the size the window has.
        if (width <= 0 || height <= 0) {
            width = w->width > 0 ? w->width : kWindowedWidth;
            height = w->height > 0 ? w->height : kWindowedHeight;
        }
        w->configured = true;
        w->width = width;
        w->height = height;
        w->fullscreen = w->next_fullscreen;
        // Drawn again (every configure wants a commit after it); full screen dropped is
        // asked for again.
        self.input.redraw = true;
        // The one-second limit keeps us from fighting a compositor that turns full screen off at
        // every request; hold() makes up for the requests skipped here.
        if (!self.windowed && !w->fullscreen &&
            Clock::now() - w->fullscreen_asked_at >= kAskAgainAfter) {
            self.ask_fullscreen(*w);
        }
    }
    void ask_fullscreen(Win& w) {
        // A null output leaves the choice of screen to the compositor.
        xdg_toplevel_set_fullscreen(w.toplevel, w.output);
        w.fullscreen_asked_at = Clock::now();
        flush();
    }

    void make_window(const Output* out) {
        auto w = std::make_unique<Win>();
        w->owner = this;
        // Counting starts at 1 and goes on across hide() and show(), so the id of a closed window
        // does not come back with the next one.
        w->id = next_id++;
        if (out != nullptr) {
            w->output_name = out->name;
            w->output = out->output;
            w->scale = out->scale;
        }
        // A bare wl_surface gets its xdg_surface and then the toplevel role, with each listener
        // added before events are next dispatched, so that the first configure is not missed.
        w->surface = wl_compositor_create_surface(compositor);
        w->xsurface = xdg_wm_base_get_xdg_surface(wm_base, w->surface);
        static const xdg_surface_listener kSurfaceListener = {on_xdg_configure};
        xdg_surface_add_listener(w->xsurface, &kSurfaceListener, w.get());
        w->toplevel = xdg_surface_get_toplevel(w->xsurface);
        static const xdg_toplevel_listener kToplevelListener = {
            on_toplevel_configure, on_toplevel_close, on_toplevel_bounds, on_toplevel_capabilities};
        xdg_toplevel_add_listener(w->toplevel, &kToplevelListener, w.get());
        xdg_toplevel_set_title(w->toplevel, "JOX");
        xdg_toplevel_set_app_id(w->toplevel, "jox");
        if (!windowed) {
            xdg_toplevel_set_fullscreen(w->toplevel, w->output);
            w->fullscreen_asked_at = Clock::now();
        }
        // A compositor that cannot be told the scale would show a double-size buffer at double
        // size, so the window then falls back to scale 1.
        if (w->scale > 1 &&
            wl_surface_get_version(w->surface) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) {
            wl_surface_set_buffer_scale(w->surface, w->scale);
        } else {
            w->scale = 1;
        }
        if (idle_manager != nullptr) {
            w->idle = zwp_idle_inhibit_manager_v1_create_inhibitor(idle_manager, w->surface);
        }
        wl_surface_commit(w->surface);  // no buffer yet: the compositor configures it
        ask_shortcuts(*w);
        // Moving the unique_ptr leaves the Win where it is, so the pointers given to the listeners
        // above stay good.
        windows.push_back(std::move(w));
        flush();
    }

    // Every output that is described gets a window, windows of outputs gone are closed; with
    // no output (or a normal window asked for), one window.
    void sync_windows() {
        // Outputs are already described during connect(), before any window is wanted; show()
        // comes back here with the flag set.
        if (!shown) return;
        std::vector<const Output*> wanted;
        if (!windowed) {
            for (const auto& o : outputs) {
                if (o->done) wanted.push_back(o.get());
            }
        }
        // With outputs wanted, the window without one goes too, as its name 0 matches none of
        // them; so the first screen plugged in replaces the fallback window. The focus is cleared
        // before its window is freed.
        std::erase_if(windows, [&](const std::unique_ptr<Win>& w) {
            const bool keep = wanted.empty()
                                  ? w->output_name == 0
                                  : std::any_of(wanted.begin(), wanted.end(), [&](const Output* o) {
                                        return o->name == w->output_name;
                                    });
            if (!keep && focus == w.get()) focus = nullptr;
            return !keep;
        });
        if (wanted.empty()) {
            if (windows.empty()) make_window(nullptr);
            return;
        }
        // Only outputs still without a window get one, so calling this again for the same outputs
        // opens nothing new.
        for (const Output* o : wanted) {
            const bool has = std::any_of(windows.begin(), windows.end(),
                                         [o](const auto& w) { return w->output_name == o->name; });
            if (!has) make_window(o);
        }
        input.redraw = true;
    }

    std::unique_ptr<Buffer> make_buffer(int width, int height) const {
        auto b = std::make_unique<Buffer>();
        // Four bytes a pixel, rows without padding: 1920 x 1080 gives a stride of 7680 and 8294400
        // bytes in all.
        const int stride = width * 4;
        b->size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
        const int fd = memfd_create("jox-picture", MFD_CLOEXEC);
        if (fd < 0) return nullptr;
        // A new memfd has length 0, and touching mapped pages beyond the end of the file would
        // raise SIGBUS.
        if (ftruncate(fd, static_cast<off_t>(b->size)) != 0) {
            close(fd);
            return nullptr;
        }
        b->memory = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (b->memory == MAP_FAILED) {
            close(fd);
            return nullptr;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(b->size));
        b->buffer =
            wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
        // The pool and the descriptor are needed only to create the buffer; the buffer keeps the
        // compositor's side of the memory alive and our mapping keeps ours.
        wl_shm_pool_destroy(pool);
        close(fd);
        wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
        // A new buffer holds none of the picture, so all of it counts as stale and canvas() fills
        // it from the newest one.
        b->stale = Area{0, 0, width, height};
        return b;
    }

    // Prefers a buffer already made, then makes another up to the limit, and only then waits. A
    // released buffer is reused with its old contents; its stale area says which part is out of
    // date.
    Buffer* free_buffer(Win& w) {
        for (auto& b : w.buffers) {
            if (!b->busy) return b.get();
        }
        if (w.buffers.size() < kMostBuffers) {
            if (auto b = make_buffer(w.buffer_w, w.buffer_h)) {
                w.buffers.push_back(std::move(b));
                return w.buffers.back().get();
            }
        }
        // All are still being read: wait for the compositor once, then draw anyway.
        if (wl_display_roundtrip(display) < 0) lost = true;
        // The round trip has dispatched the releases that came in, so a buffer may be free now.
        for (auto& b : w.buffers) {
            if (!b->busy) return b.get();
        }
        // Null when nothing has been committed at this size, for instance when no memory could be
        // had for a first buffer; canvas() then returns nothing.
        return w.newest;
    }
};

std::unique_ptr<WaylandDisplay> WaylandDisplay::connect() {
    auto impl = std::make_unique<Impl>();
    // With a null name libwayland finds the compositor through the environment (WAYLAND_DISPLAY).
    impl->display = wl_display_connect(nullptr);
    if (impl->display == nullptr) return nullptr;
    impl->registry = wl_display_get_registry(impl->display);
    static const wl_registry_listener kListener = {Impl::on_global, Impl::on_global_remove};
    wl_registry_add_listener(impl->registry, &kListener, impl.get());
    // The globals, then what they say of themselves (outputs, the seat, the keymap).
    if (wl_display_roundtrip(impl->display) < 0 || wl_display_roundtrip(impl->display) < 0 ||
        impl->compositor == nullptr || impl->shm == nullptr || impl->wm_base == nullptr) {
        // Giving up here is complete, as the destructor of Impl releases what was bound so far and
        // disconnects.
        return nullptr;
    }
    return std::unique_ptr<WaylandDisplay>(new WaylandDisplay(std::move(impl)));
}

WaylandDisplay::WaylandDisplay(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because unique_ptr can only destroy an Impl whose full definition is known, and the
// header just declares it.
WaylandDisplay::~WaylandDisplay() = default;

// Has to be set before the first window's first commit(), the one place where the token is used.
void WaylandDisplay::set_activation_token(std::string token) {
    impl_->token = std::move(token);
}

void WaylandDisplay::show(bool windowed) {
    Impl& s = *impl_;
    // A second call changes nothing, not even windowed; switching between full screen and a normal
    // window takes a hide() in between.
    if (s.shown) return;
    s.shown = true;
    s.windowed = windowed;
    s.sync_windows();
}

void WaylandDisplay::hide() {
    Impl& s = *impl_;
    s.shown = false;
    // Cleared before the windows are destroyed, as it points at one of them. Connection and
    // outputs stay, so show() can open windows again.
    s.focus = nullptr;
    s.windows.clear();
    // The destroy requests are only queued until now; without a flush the windows would stay on
    // the screen until the next wait().
    s.flush();
}

// The ids come in the order the windows were made; the list changes when outputs come and go
// during wait().
std::vector<std::uint32_t> WaylandDisplay::windows() const {
    std::vector<std::uint32_t> ids;
    for (const auto& w : impl_->windows) ids.push_back(w->id);
    return ids;
}

std::optional<Canvas> WaylandDisplay::canvas(std::uint32_t id) {
    Impl& s = *impl_;
    Impl::Win* w = s.window_by_id(id);
    // Before the first configure the size is not known, and xdg-shell forbids attaching a buffer
    // that early.
    if (w == nullptr || !w->configured || s.lost) return std::nullopt;
    // The compositor gives sizes in its own units: 960 x 540 at scale 2 needs a buffer of 1920 x
    // 1080 pixels.
    const int bw = w->width * w->scale;
    const int bh = w->height * w->scale;
    if (bw != w->buffer_w || bh != w->buffer_h) {
        // Buffers of another size are of no use. Newest and drawing point into this list, so they
        // are reset with it, and there is no old picture to copy from.
        w->buffers.clear();
        w->newest = w->drawing = nullptr;
        w->buffer_w = bw;
        w->buffer_h = bh;
    }
    Buffer* b = s.free_buffer(*w);
    if (b == nullptr) return std::nullopt;
    // Bring it up to the picture committed last.
    if (w->newest != nullptr && w->newest != b && !b->stale.empty()) {
        // Copies only the stale rectangle, row by row. For {10,0,20,5} that is 40 bytes from byte
        // 40 of each of the rows 0 to 4. The newest buffer itself needs no copy, since it is the
        // picture.
        const auto pitch = static_cast<std::size_t>(bw) * 4;
        const auto x0 = static_cast<std::size_t>(b->stale.x0) * 4;
        const auto len = static_cast<std::size_t>(b->stale.x1 - b->stale.x0) * 4;
        for (int y = b->stale.y0; y < b->stale.y1; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * pitch + x0;
            std::memcpy(static_cast<std::uint8_t*>(b->memory) + row,
                        static_cast<const std::uint8_t*>(w->newest->memory) + row, len);
        }
    }
    // The buffer now equals the last picture, and the caller has only to draw what changes.
    b->stale = Area{};
    w->drawing = b;
    // The pixels belong to the window: the pointer is good until the buffers are dropped, by a
    // canvas() after a change of size or by the window closing.
    return Canvas{static_cast<std::uint8_t*>(b->memory), bw, bh, bw * 4};
}

void WaylandDisplay::commit(std::uint32_t id, int x, int y, int width, int height) {
    Impl& s = *impl_;
    Impl::Win* w = s.window_by_id(id);
    // Needs a canvas() before it; since drawing is reset below, a second commit() in a row does
    // nothing.
    if (w == nullptr || w->drawing == nullptr) return;
    Buffer* b = w->drawing;
    Area drawn{x, y, x + width, y + height};
    // A width or height of zero or less stands for the whole picture.
    if (width <= 0 || height <= 0) drawn = Area{0, 0, w->buffer_w, w->buffer_h};
    wl_surface_attach(w->surface, b->buffer, 0, 0);
    if (wl_surface_get_version(w->surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage_buffer(w->surface, drawn.x0, drawn.y0, drawn.x1 - drawn.x0,
                                 drawn.y1 - drawn.y0);
    } else {
        // The older request counts in surface units and not in buffer pixels, so the whole window
        // is marked and the rectangle needs no conversion.
        wl_surface_damage(w->surface, 0, 0, w->width, w->height);
    }
    wl_surface_commit(w->surface);
    b->busy = true;
    // The other buffers lack what was just drawn, so the area is added to theirs. One that sits
    // out two commits gathers both areas and catches up in its next canvas().
    for (auto& other : w->buffers) {
        if (other.get() != b) other->stale.add(drawn);
    }
    w->newest = b;
    w->drawing = nullptr;
    // Started from a launcher: the token lets the first window, now shown, take the focus.
    if (!w->committed && !s.token.empty() && s.activation != nullptr &&
        w == s.windows.front().get()) {
        xdg_activation_v1_activate(s.activation, s.token.c_str(), w->surface);
        // The token is spent with one use, so windows shown later do not try it again.
        s.token.clear();
    }
    w->committed = true;
    s.flush();
}

bool WaylandDisplay::focused() const {
    return impl_->focus != nullptr;
}

bool WaylandDisplay::shortcuts_asked() const {
    const Impl& s = *impl_;
    // all_of() is true for an empty list, so the case without windows is answered first.
    if (s.inhibit_manager == nullptr || s.seat == nullptr || s.windows.empty()) return false;
    return std::all_of(s.windows.begin(), s.windows.end(), [](const auto& w) {
        return w->shortcuts == Shortcuts::asked || w->shortcuts == Shortcuts::held;
    });
}

// Meant to be called again and again: it asks anew for full screen and shortcuts that are missing,
// for each window at most once per interval, and says whether anything was requested. A request
// still unanswered (asked) is left alone.
bool WaylandDisplay::hold() {
    Impl& s = *impl_;
    if (!s.shown || s.lost) return false;
    const auto now = Clock::now();
    bool asked = false;
    for (auto& w : s.windows) {
        // A window not yet configured is skipped, as its full-screen request has simply not been
        // answered.
        if (!s.windowed && w->configured && !w->fullscreen &&
            now - w->fullscreen_asked_at >= kAskAgainAfter) {
            s.ask_fullscreen(*w);
            asked = true;
        }
        if ((w->shortcuts == Shortcuts::not_asked || w->shortcuts == Shortcuts::taken_back) &&
            now - w->shortcuts_asked_at >= kAskAgainAfter) {
            s.ask_shortcuts(*w);
            // Without the manager ask_shortcuts() returns with nothing sent, which must not count
            // as a request.
            asked = asked || s.inhibit_manager != nullptr;
        }
    }
    return asked;
}

void WaylandDisplay::inhibit_shortcuts() {
    Impl& s = *impl_;
    for (auto& w : s.windows) {
        // Unlike hold(), this does not wait for the second to pass; it skips only windows whose
        // request is pending or granted.
        if (w->shortcuts != Shortcuts::asked && w->shortcuts != Shortcuts::held) {
            s.ask_shortcuts(*w);
        }
    }
}

void WaylandDisplay::wait(int timeout_ms, WaylandInput& in) {
    Impl& s = *impl_;
    wl_display* d = s.display;
    if (s.lost) s.fail();
    // prepare_read() refuses while events are still queued, so those are dispatched first. That
    // can already fill s.input, which is why it is looked at before sleeping.
    while (wl_display_prepare_read(d) != 0) {
        if (wl_display_dispatch_pending(d) < 0) s.fail();
    }
    if (wl_display_flush(d) < 0 && errno != EAGAIN) {
        // A prepared read has to end in either read_events() or cancel_read(), so it is called off
        // before fail() throws.
        wl_display_cancel_read(d);
        s.fail();
    }
    // What came in meanwhile is handed on at once.
    const bool have = !s.input.keys.empty() || s.input.focus_changed || s.input.redraw;
    pollfd p{wl_display_get_fd(d), POLLIN, 0};
    // Anything already collected makes this a mere look, without waiting. A negative timeout
    // counts as 0 and not as endless, and a signal ends the poll with -1, which takes the cancel
    // branch.
    if (poll(&p, 1, have ? 0 : std::max(timeout_ms, 0)) > 0) {
        if (wl_display_read_events(d) < 0) s.fail();
    } else {
        wl_display_cancel_read(d);
    }
    // Reading only queues the events; here the callbacks run and fill s.input, which is then
    // handed on below.
    if (wl_display_dispatch_pending(d) < 0) s.fail();
    // Added to what the caller's structure already holds, so input it has not dealt with yet is
    // kept, with the keys in order.
    in.keys.insert(in.keys.end(), s.input.keys.begin(), s.input.keys.end());
    in.focus_changed = in.focus_changed || s.input.focus_changed;
    in.redraw = in.redraw || s.input.redraw;
    // Emptied so that each key and change is reported once. The held keys in down stay, as they
    // are needed to match later releases.
    s.input = WaylandInput{};
}

std::vector<std::pair<int, char32_t>> WaylandDisplay::unshifted() const {
    // Empty until the compositor has sent a keymap that could be read.
    if (!impl_->keys) return {};
    return impl_->keys->unshifted();
}

}  // namespace desktop
