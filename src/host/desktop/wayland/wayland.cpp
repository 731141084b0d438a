#include "host/desktop/wayland/wayland.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
// Generated into the build tree from wayland-protocols by wayland-scanner.
#include <keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

namespace desktop {

namespace {

// Shortcuts taken back are asked for again at once, but not more often than this.
constexpr std::chrono::milliseconds kAskAgainAfter{1000};
// Buffers the compositor may hold at once before we wait for one back.
constexpr std::size_t kMostBuffers = 3;

// A rectangle of the picture, x1 and y1 exclusive.
struct Area {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    void add(const Area& a) {
        if (a.empty()) return;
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

struct Buffer {
    wl_buffer* buffer = nullptr;
    void* memory = MAP_FAILED;
    std::size_t size = 0;
    SDL_Surface* surface = nullptr;
    bool busy = false;  // the compositor still reads it
    Area stale;         // changed in the picture since this buffer was drawn

    ~Buffer() {
        if (surface != nullptr) SDL_FreeSurface(surface);
        if (buffer != nullptr) wl_buffer_destroy(buffer);
        if (memory != MAP_FAILED) munmap(memory, size);
    }
};

void on_buffer_release(void* data, wl_buffer* /*buffer*/) {
    static_cast<Buffer*>(data)->busy = false;
}
const wl_buffer_listener kBufferListener = {on_buffer_release};

enum class Shortcuts { not_asked, asked, held, taken_back };

}  // namespace

struct WaylandSurface::Impl {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    wl_event_queue* queue = nullptr;
    wl_display* display_wrapper = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    zwp_keyboard_shortcuts_inhibit_manager_v1* inhibit_manager = nullptr;
    zwp_keyboard_shortcuts_inhibitor_v1* inhibitor = nullptr;
    Shortcuts shortcuts = Shortcuts::not_asked;
    std::chrono::steady_clock::time_point asked_at{};

    std::vector<std::unique_ptr<Buffer>> buffers;
    Buffer* drawing = nullptr;  // the buffer the last canvas() handed out
    Buffer* newest = nullptr;   // the buffer committed last
    int width = 0;
    int height = 0;

    ~Impl() {
        buffers.clear();
        if (inhibitor != nullptr) zwp_keyboard_shortcuts_inhibitor_v1_destroy(inhibitor);
        if (inhibit_manager != nullptr) {
            zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(inhibit_manager);
        }
        if (seat != nullptr) wl_seat_destroy(seat);
        if (shm != nullptr) wl_shm_destroy(shm);
        if (registry != nullptr) wl_registry_destroy(registry);
        if (display_wrapper != nullptr) wl_proxy_wrapper_destroy(display_wrapper);
        if (display != nullptr) wl_display_flush(display);
        if (queue != nullptr) wl_event_queue_destroy(queue);
    }

    static void on_global(void* data, wl_registry* registry, std::uint32_t name,
                          const char* interface, std::uint32_t /*version*/) {
        auto* self = static_cast<Impl*>(data);
        const std::string_view iface = interface;
        if (iface == wl_shm_interface.name && self->shm == nullptr) {
            self->shm =
                static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (iface == wl_seat_interface.name && self->seat == nullptr) {
            self->seat =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (iface == zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name &&
                   self->inhibit_manager == nullptr) {
            self->inhibit_manager =
                static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1*>(wl_registry_bind(
                    registry, name, &zwp_keyboard_shortcuts_inhibit_manager_v1_interface, 1));
        }
    }
    static void on_global_remove(void* /*data*/, wl_registry* /*registry*/,
                                 std::uint32_t /*name*/) {}

    static void on_active(void* data, zwp_keyboard_shortcuts_inhibitor_v1* /*inhibitor*/) {
        static_cast<Impl*>(data)->shortcuts = Shortcuts::held;
    }
    static void on_inactive(void* data, zwp_keyboard_shortcuts_inhibitor_v1* /*inhibitor*/) {
        auto* self = static_cast<Impl*>(data);
        self->shortcuts = Shortcuts::taken_back;
        if (std::chrono::steady_clock::now() - self->asked_at >= kAskAgainAfter) self->ask();
    }

    void ask() {
        if (inhibit_manager == nullptr || seat == nullptr) return;
        if (inhibitor != nullptr) zwp_keyboard_shortcuts_inhibitor_v1_destroy(inhibitor);
        inhibitor = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(inhibit_manager,
                                                                                surface, seat);
        static const zwp_keyboard_shortcuts_inhibitor_v1_listener kListener = {on_active,
                                                                               on_inactive};
        zwp_keyboard_shortcuts_inhibitor_v1_add_listener(inhibitor, &kListener, this);
        shortcuts = Shortcuts::asked;
        asked_at = std::chrono::steady_clock::now();
        wl_display_flush(display);
    }

    std::unique_ptr<Buffer> make_buffer() const {
        auto b = std::make_unique<Buffer>();
        const int stride = width * 4;
        b->size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
        const int fd = memfd_create("jox-picture", MFD_CLOEXEC);
        if (fd < 0) return nullptr;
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
        wl_shm_pool_destroy(pool);
        close(fd);
        wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
        b->surface = SDL_CreateRGBSurfaceWithFormatFrom(b->memory, width, height, 32, stride,
                                                        SDL_PIXELFORMAT_RGB888);
        if (b->surface == nullptr) return nullptr;
        b->stale = Area{0, 0, width, height};
        return b;
    }

    Buffer* free_buffer() {
        for (auto& b : buffers) {
            if (!b->busy) return b.get();
        }
        if (buffers.size() < kMostBuffers) {
            if (auto b = make_buffer()) {
                buffers.push_back(std::move(b));
                return buffers.back().get();
            }
        }
        // All are still being read: wait for the compositor once, then draw anyway.
        wl_display_roundtrip_queue(display, queue);
        for (auto& b : buffers) {
            if (!b->busy) return b.get();
        }
        return newest;
    }
};

std::unique_ptr<WaylandSurface> WaylandSurface::attach(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) == SDL_FALSE ||
        info.subsystem != SDL_SYSWM_WAYLAND) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->display = info.info.wl.display;
    impl->surface = info.info.wl.surface;
    impl->queue = wl_display_create_queue(impl->display);
    if (impl->queue == nullptr) return nullptr;
    impl->display_wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(impl->display));
    if (impl->display_wrapper == nullptr) return nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(impl->display_wrapper), impl->queue);
    impl->registry = wl_display_get_registry(impl->display_wrapper);
    static const wl_registry_listener kListener = {Impl::on_global, Impl::on_global_remove};
    wl_registry_add_listener(impl->registry, &kListener, impl.get());
    if (wl_display_roundtrip_queue(impl->display, impl->queue) < 0 || impl->shm == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<WaylandSurface>(new WaylandSurface(std::move(impl)));
}

WaylandSurface::WaylandSurface(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WaylandSurface::~WaylandSurface() = default;

SDL_Surface* WaylandSurface::canvas(int w, int h) {
    Impl& s = *impl_;
    if (w <= 0 || h <= 0) return nullptr;
    wl_display_dispatch_queue_pending(s.display, s.queue);
    if (w != s.width || h != s.height) {
        s.buffers.clear();
        s.newest = s.drawing = nullptr;
        s.width = w;
        s.height = h;
    }
    Buffer* b = s.free_buffer();
    if (b == nullptr) return nullptr;
    // Bring it up to the picture committed last.
    if (s.newest != nullptr && s.newest != b && !b->stale.empty()) {
        const auto pitch = static_cast<std::size_t>(w) * 4;
        const auto x0 = static_cast<std::size_t>(b->stale.x0) * 4;
        const auto len = static_cast<std::size_t>(b->stale.x1 - b->stale.x0) * 4;
        for (int y = b->stale.y0; y < b->stale.y1; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * pitch + x0;
            std::memcpy(static_cast<std::uint8_t*>(b->memory) + row,
                        static_cast<const std::uint8_t*>(s.newest->memory) + row, len);
        }
    }
    b->stale = Area{};
    s.drawing = b;
    return b->surface;
}

void WaylandSurface::commit(int x, int y, int w, int h) {
    Impl& s = *impl_;
    Buffer* b = s.drawing;
    if (b == nullptr) return;
    Area drawn{x, y, x + w, y + h};
    if (w <= 0 || h <= 0) drawn = Area{0, 0, s.width, s.height};
    wl_surface_attach(s.surface, b->buffer, 0, 0);
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(s.surface)) >=
        WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage_buffer(s.surface, drawn.x0, drawn.y0, drawn.x1 - drawn.x0,
                                 drawn.y1 - drawn.y0);
    } else {
        wl_surface_damage(s.surface, 0, 0, s.width, s.height);
    }
    wl_surface_commit(s.surface);
    wl_display_flush(s.display);
    b->busy = true;
    for (auto& other : s.buffers) {
        if (other.get() != b) other->stale.add(drawn);
    }
    s.newest = b;
    s.drawing = nullptr;
}

void WaylandSurface::inhibit_shortcuts() {
    Impl& s = *impl_;
    if (s.shortcuts == Shortcuts::asked || s.shortcuts == Shortcuts::held) return;
    s.ask();
}

bool WaylandSurface::shortcuts_asked() const {
    return impl_->shortcuts == Shortcuts::asked || impl_->shortcuts == Shortcuts::held;
}

void WaylandSurface::dispatch() {
    wl_display_dispatch_queue_pending(impl_->display, impl_->queue);
}

}  // namespace desktop
