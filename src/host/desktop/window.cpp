#include "host/desktop/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "host/desktop/layout.h"
#include "pc/video.h"

namespace desktop {

Window::~Window() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

bool Window::show() {
    if (window_ == nullptr) {
        Uint32 flags = SDL_WINDOW_HIDDEN;
        flags |= windowed_ ? SDL_WINDOW_RESIZABLE : SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow("JOX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640,
                                   480, flags);
        if (window_ == nullptr) return false;
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr) {
            SDL_DestroyWindow(window_);
            window_ = nullptr;
            return false;
        }
        SDL_ShowCursor(SDL_DISABLE);
    }
    if (!shown_) {
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
        shown_ = true;
        grab_keyboard();
    }
    return true;
}

void Window::hide() {
    if (window_ == nullptr || !shown_) return;
    SDL_SetWindowKeyboardGrab(window_, SDL_FALSE);
    SDL_HideWindow(window_);
    shown_ = false;
}

std::uint32_t Window::id() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }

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
    SDL_SetWindowKeyboardGrab(window_, SDL_TRUE);
    return SDL_GetWindowKeyboardGrab(window_) == SDL_TRUE;
}

void Window::present(const pc::VideoAdapter& video) {
    if (window_ == nullptr || !shown_) return;
    pc::render_into(video, frame_);
    if (frame_.width_px <= 0 || frame_.height_px <= 0) return;
    if (texture_ == nullptr || texture_w_ != frame_.width_px || texture_h_ != frame_.height_px) {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                     SDL_TEXTUREACCESS_STREAMING, frame_.width_px,
                                     frame_.height_px);
        if (texture_ == nullptr) return;
        texture_w_ = frame_.width_px;
        texture_h_ = frame_.height_px;
    }
    SDL_UpdateTexture(texture_, nullptr, frame_.rgb.data(),
                      frame_.width_px * static_cast<int>(sizeof(std::uint32_t)));
    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const Rect r = fit_four_by_three(out_w, out_h);
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
}

}  // namespace desktop
