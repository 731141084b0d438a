#include "host/desktop/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>

#include "host/desktop/layout.h"
#include "host/desktop/wayland.h"
#include "pc/video.h"

namespace desktop {

namespace {

// The bounding box of the pixels that differ between two frames of the same size, or an
// empty box.
struct Box {
    int x0, y0, x1, y1;  // x1, y1 exclusive
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Box changed_box(const pc::Frame& a, const pc::Frame& b) {
    Box box{a.width_px, a.height_px, 0, 0};
    const auto w = static_cast<std::size_t>(a.width_px);
    for (int y = 0; y < a.height_px; ++y) {
        const std::uint32_t* ra = a.rgb.data() + static_cast<std::size_t>(y) * w;
        const std::uint32_t* rb = b.rgb.data() + static_cast<std::size_t>(y) * w;
        if (std::memcmp(ra, rb, w * sizeof(std::uint32_t)) == 0) continue;
        int x0 = 0;
        while (ra[x0] == rb[x0]) ++x0;
        int x1 = a.width_px;
        while (ra[x1 - 1] == rb[x1 - 1]) --x1;
        box.x0 = std::min(box.x0, x0);
        box.x1 = std::max(box.x1, x1);
        box.y0 = std::min(box.y0, y);
        box.y1 = y + 1;
    }
    return box;
}

}  // namespace

Window::Window(bool windowed) : windowed_(windowed) {}

Window::~Window() {
    wayland_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

bool Window::show() {
    if (window_ == nullptr) {
        Uint32 flags = SDL_WINDOW_HIDDEN;
        flags |= windowed_ ? SDL_WINDOW_RESIZABLE : SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow("JOX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                   flags);
        if (window_ == nullptr) return false;
        SDL_ShowCursor(SDL_DISABLE);
        wayland_ = WaylandSurface::attach(window_);
        // SDL's Wayland driver loads GL for every window (some 45 MB, more with a GPU's
        // driver); ours draws into shared memory and never uses it.
        if (wayland_ != nullptr) SDL_GL_UnloadLibrary();
    }
    if (!shown_) {
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
        shown_ = true;
        surface_w_ = surface_h_ = 0;  // lay out and draw everything again
        grab_keyboard();
    }
    return true;
}

void Window::hide() {
    if (window_ == nullptr || !shown_) return;
    if (wayland_ == nullptr) SDL_SetWindowKeyboardGrab(window_, SDL_FALSE);
    SDL_HideWindow(window_);
    shown_ = false;
    grabbed_ = false;
}

bool Window::focused() const {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

std::uint32_t Window::id() const {
    return window_ != nullptr ? SDL_GetWindowID(window_) : 0;
}

unsigned long Window::x11_window() const {
    if (window_ == nullptr) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) == SDL_FALSE || info.subsystem != SDL_SYSWM_X11) {
        return 0;
    }
    return info.info.x11.window;
}

bool Window::grab_keyboard() {
    if (window_ == nullptr || !shown_) return false;
    if (wayland_ != nullptr) {
        // Our own shortcuts inhibitor, not SDL's: only ours hears when it is taken back.
        wayland_->inhibit_shortcuts();
        grabbed_ = wayland_->shortcuts_asked();
        return grabbed_;
    }
    SDL_SetWindowKeyboardGrab(window_, SDL_TRUE);
    grabbed_ = SDL_GetWindowKeyboardGrab(window_) == SDL_TRUE;
    return grabbed_;
}

bool Window::grab_keyboard_again() {
    if (window_ == nullptr || !shown_) return false;
    // A grab already held is a no-op for SDL: let go first, so that the X server sees a
    // new grab (XWayland under GNOME grants only a grab taken after the permission).
    if (wayland_ == nullptr) SDL_SetWindowKeyboardGrab(window_, SDL_FALSE);
    return grab_keyboard();
}

void Window::service() {
    if (wayland_ == nullptr) return;
    wayland_->dispatch();
    if (shown_) grabbed_ = wayland_->shortcuts_asked();
}

void Window::present(const pc::VideoAdapter& video, bool whole) {
    if (window_ == nullptr || !shown_) return;
    SDL_Surface* surface = nullptr;
    if (wayland_ != nullptr) {
        int w = 0;
        int h = 0;
        SDL_GetWindowSizeInPixels(window_, &w, &h);
        surface = wayland_->canvas(w, h);
    } else {
        surface = SDL_GetWindowSurface(window_);
    }
    if (surface == nullptr) return;
    pc::render_into(video, frame_);
    if (frame_.width_px <= 0 || frame_.height_px <= 0) return;

    const bool relayout = surface->w != surface_w_ || surface->h != surface_h_ ||
                          frame_.width_px != picture_.width_px ||
                          frame_.height_px != picture_.height_px;
    if (relayout) {
        surface_w_ = surface->w;
        surface_h_ = surface->h;
        const Rect r = fit_four_by_three(surface->w, surface->h);
        source_x_.assign(static_cast<std::size_t>(surface->w), -1);
        source_y_.assign(static_cast<std::size_t>(surface->h), -1);
        for (int x = r.x; x < r.x + r.w; ++x) {
            source_x_[static_cast<std::size_t>(x)] =
                static_cast<int>(static_cast<long long>(x - r.x) * frame_.width_px / r.w);
        }
        for (int y = r.y; y < r.y + r.h; ++y) {
            source_y_[static_cast<std::size_t>(y)] =
                static_cast<int>(static_cast<long long>(y - r.y) * frame_.height_px / r.h);
        }
    }
    Box box{0, 0, frame_.width_px, frame_.height_px};
    if (!relayout && !whole) {
        box = changed_box(frame_, picture_);
        if (box.empty()) return;
    }

    // The window area the changed picture box covers.
    int wx0 = surface->w, wx1 = 0, wy0 = surface->h, wy1 = 0;
    for (int x = 0; x < surface->w; ++x) {
        const int sx = source_x_[static_cast<std::size_t>(x)];
        if (sx >= box.x0 && sx < box.x1) {
            wx0 = std::min(wx0, x);
            wx1 = x + 1;
        }
    }
    for (int y = 0; y < surface->h; ++y) {
        const int sy = source_y_[static_cast<std::size_t>(y)];
        if (sy >= box.y0 && sy < box.y1) {
            wy0 = std::min(wy0, y);
            wy1 = y + 1;
        }
    }

    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const SDL_PixelFormat* fmt = surface->format;
    const bool xrgb = fmt->BytesPerPixel == 4 && fmt->Rmask == 0xFF0000 && fmt->Gmask == 0xFF00 &&
                      fmt->Bmask == 0xFF;
    const std::uint32_t alpha = fmt->Amask;
    if (relayout || whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(fmt, 0, 0, 0));
    const auto src_w = static_cast<std::size_t>(frame_.width_px);
    for (int y = wy0; y < wy1; ++y) {
        const int sy = source_y_[static_cast<std::size_t>(y)];
        const std::uint32_t* src = frame_.rgb.data() + static_cast<std::size_t>(sy) * src_w;
        auto* row = static_cast<std::uint8_t*>(surface->pixels) +
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->pitch);
        for (int x = wx0; x < wx1; ++x) {
            const int sx = source_x_[static_cast<std::size_t>(x)];
            const std::uint32_t rgb = src[sx];
            if (xrgb) {
                std::uint32_t px = rgb | alpha;
                std::memcpy(row + static_cast<std::size_t>(x) * 4, &px, 4);
            } else {
                const Uint32 px = SDL_MapRGB(fmt, static_cast<Uint8>(rgb >> 16),
                                             static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
                std::memcpy(row + static_cast<std::size_t>(x) * fmt->BytesPerPixel, &px,
                            fmt->BytesPerPixel);
            }
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    std::swap(picture_, frame_);

    if (wayland_ != nullptr) {
        if (relayout || whole) {
            wayland_->commit(0, 0, 0, 0);
        } else {
            wayland_->commit(wx0, wy0, wx1 - wx0, wy1 - wy0);
        }
    } else if (relayout || whole) {
        SDL_UpdateWindowSurface(window_);
    } else {
        const SDL_Rect dirty{wx0, wy0, wx1 - wx0, wy1 - wy0};
        SDL_UpdateWindowSurfaceRects(window_, &dirty, 1);
    }
}

}  // namespace desktop
