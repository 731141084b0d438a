#include "host/desktop/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/desktop/kwin_rule.h"
#include "host/desktop/layout.h"
#include "host/desktop/wayland/wayland.h"
#include "host/desktop/x11/x11_hold.h"
#include "pc/video.h"

namespace desktop {

namespace {

// The X window and connection behind an SDL window, or nothing (another video driver).
struct X11Ids {
    void* display = nullptr;
    unsigned long window = 0;
};

X11Ids x11_ids(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_FALSE || info.subsystem != SDL_SYSWM_X11) {
        return {};
    }
    return {info.info.x11.display, info.info.x11.window};
}

// Pointer and touch input does nothing: not even queued, so it never wakes the host.
void ignore_pointer_events() {
    for (Uint32 type :
         {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_FINGERDOWN,
          SDL_FINGERUP, SDL_FINGERMOTION, SDL_DOLLARGESTURE, SDL_DOLLARRECORD, SDL_MULTIGESTURE}) {
        SDL_EventState(type, SDL_IGNORE);
    }
}

// SDL hands each X event over as an SDL_SYSWMEVENT, and this drops all but those that may
// mean one of our windows was taken: they wake the host, which looks at once.
int keep_taken_events(void* hold, SDL_Event* ev) {
    if (ev->type != SDL_SYSWMEVENT) return 1;
    const SDL_SysWMmsg* msg = ev->syswm.msg;
    if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<X11Hold*>(hold)->taken(&msg->msg.x11.event) ? 1 : 0;
}

}  // namespace

Window::Window(bool windowed, WaylandDisplay* wayland, bool kwin_rule)
    : windowed_(windowed), kwin_rule_(kwin_rule && !windowed), wayland_(wayland) {
    // The screen stays on while JOX runs: no blanking, screen saver or power saving (on X11
    // SDL suspends the X server's saver and power-saving timers, the suspension ending with
    // the connection); allowed again at the end.
    SDL_DisableScreenSaver();
}

Window::~Window() {
    if (x11_ != nullptr) {
        SDL_SetEventFilter(nullptr, nullptr);
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    }
    x11_.reset();
    for (Output& out : outputs_) close_output(out);
    if (wayland_ != nullptr) wayland_->hide();
    SDL_EnableScreenSaver();
}

bool Window::open_output(int display) {
    Output out;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    int x = SDL_WINDOWPOS_CENTERED_DISPLAY(display);
    int y = x;
    int w = 640;
    int h = 480;
    if (windowed_) {
        flags |= SDL_WINDOW_RESIZABLE;
    } else {
        SDL_Rect b{};
        if (SDL_GetDisplayBounds(display, &b) != 0) return false;
        // Made at the display's own place and size: with no window manager to make it full
        // screen, that is where it stays.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        x = out.x = b.x;
        y = out.y = b.y;
        w = out.w = b.w;
        h = out.h = b.h;
    }
    out.window = SDL_CreateWindow("JOX", x, y, w, h, flags);
    if (out.window == nullptr) return false;
    if (!windowed_) {
        if (const X11Ids ids = x11_ids(out.window); ids.display != nullptr) {
            if (x11_ == nullptr) {
                x11_ = std::make_unique<X11Hold>(ids.display);
                SDL_SetEventFilter(keep_taken_events, x11_.get());
                SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
            }
            x11_->adopt(ids.window);
        }
    }
    outputs_.push_back(std::move(out));
    if (shown_) show_window(outputs_.back());
    return true;
}

void Window::close_output(Output& out) {
    if (out.window != nullptr) SDL_DestroyWindow(out.window);
    out.window = nullptr;
}

void Window::sync_wayland() {
    const std::vector<std::uint32_t> ids = wayland_->windows();
    std::erase_if(outputs_, [&](const Output& o) {
        return std::find(ids.begin(), ids.end(), o.wayland_id) == ids.end();
    });
    for (std::uint32_t id : ids) {
        const bool known = std::any_of(outputs_.begin(), outputs_.end(),
                                       [id](const Output& o) { return o.wayland_id == id; });
        if (!known) {
            Output out;
            out.wayland_id = id;
            outputs_.push_back(std::move(out));
        }
    }
}

bool Window::show() {
    if (wayland_ != nullptr) {
        if (!shown_) {
            shown_ = true;
            wayland_->show(windowed_);
            sync_wayland();
            grabbed_ = wayland_->shortcuts_asked();
        }
        return true;
    }
    if (outputs_.empty()) {
        ignore_pointer_events();
        // SDL would otherwise grab the pointer itself for the length of a click and, at the
        // release, let go of both grabs.
        SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
        SDL_ShowCursor(SDL_DISABLE);
        const int displays = windowed_ ? 1 : std::max(SDL_GetNumVideoDisplays(), 1);
        for (int i = 0; i < displays; ++i) open_output(i);
        if (outputs_.empty()) return false;
    }
    if (!shown_) {
        shown_ = true;
        add_kwin_rule();
        show_all();
        grab_keyboard();
        if (!windowed_) kde_shortcuts_.block();
    }
    return true;
}

void Window::show_window(Output& out) {
    // On X11 we map it ourselves: SDL would wait until the window manager maps it, which a
    // tiling manager never does for a second full-screen window on one workspace. SDL
    // hears of the map from the server.
    if (x11_ != nullptr) {
        if (const X11Ids ids = x11_ids(out.window); ids.display != nullptr) {
            x11_->map(ids.window);
            return;
        }
    }
    SDL_ShowWindow(out.window);
}

void Window::add_kwin_rule() {
    if (!kwin_rule_ || x11_ == nullptr) return;
    kwin_rule_ = false;
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (desktops == nullptr || !lists_kde(desktops)) return;
    const auto path = kwin_rules_path([](const char* name) { return std::getenv(name); });
    if (!path) return;
    const KwinRuleMerge done = desktop::add_kwin_rule(*path);
    if (done.state == KwinRuleState::added) {
        kde_shortcuts_.reconfigure_kwin();
    } else if (done.state == KwinRuleState::left_alone) {
        std::fprintf(stderr,
                     "jox: KWin's rule for JOX (ignore global shortcuts, which keeps Super from "
                     "opening the launcher) was not added: %s\n",
                     done.why.c_str());
    }
}

void Window::show_all() {
    for (Output& out : outputs_) {
        show_window(out);
        out.redraw = true;
    }
    SDL_RaiseWindow(outputs_.front().window);
}

void Window::hide() {
    if (wayland_ != nullptr) {
        wayland_->hide();
        outputs_.clear();
        shown_ = false;
        grabbed_ = false;
        return;
    }
    if (outputs_.empty() || !shown_) return;
    if (x11_ != nullptr) x11_->release();
    for (Output& out : outputs_) {
        SDL_SetWindowKeyboardGrab(out.window, SDL_FALSE);
        SDL_SetWindowMouseGrab(out.window, SDL_FALSE);
        SDL_HideWindow(out.window);
        // A window SDL never saw mapped is not hidden by SDL.
        if (x11_ != nullptr) {
            if (const X11Ids ids = x11_ids(out.window); ids.display != nullptr) {
                x11_->withdraw(ids.window);
            }
        }
    }
    shown_ = false;
    grabbed_ = false;
    kde_shortcuts_.release();
}

bool Window::focused() const {
    if (wayland_ != nullptr) return wayland_->focused();
    return std::any_of(outputs_.begin(), outputs_.end(), [](const Output& o) {
        return (SDL_GetWindowFlags(o.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    });
}

unsigned long Window::x11_window() const {
    if (outputs_.empty() || wayland_ != nullptr) return 0;
    return x11_ids(outputs_.front().window).window;
}

void Window::displays_changed() {
    // Our own Wayland windows follow the outputs by themselves.
    if (windowed_ || outputs_.empty() || wayland_ != nullptr) return;
    std::vector<Rect> displays;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect b{};
        if (SDL_GetDisplayBounds(i, &b) == 0) displays.push_back({b.x, b.y, b.w, b.h});
    }
    std::vector<Rect> windows;
    for (const Output& out : outputs_) windows.push_back({out.x, out.y, out.w, out.h});
    const OutputPlan plan = plan_outputs(windows, displays);
    // Closed first (from the back, so the indices hold), then the new ones made: the first
    // window, which takes the focus and the grabs, is the first display's where it can be.
    for (auto i = plan.close.rbegin(); i != plan.close.rend(); ++i) {
        close_output(outputs_[*i]);
        outputs_.erase(outputs_.begin() + static_cast<std::ptrdiff_t>(*i));
    }
    for (std::size_t i : plan.open) open_output(static_cast<int>(i));
    for (Output& out : outputs_) out.redraw = true;
    if (shown_) grab_keyboard();
}

bool Window::grab_keyboard() {
    if (outputs_.empty() || !shown_) return false;
    if (wayland_ != nullptr) {
        wayland_->inhibit_shortcuts();
        grabbed_ = wayland_->shortcuts_asked();
        return grabbed_;
    }
    SDL_Window* first = outputs_.front().window;
    SDL_SetWindowKeyboardGrab(first, SDL_TRUE);
    if (x11_ != nullptr) {
        x11_->look_again();
        hold();
    } else {
        grabbed_ = SDL_GetWindowKeyboardGrab(first) == SDL_TRUE;
    }
    return grabbed_;
}

bool Window::grab_keyboard_again() {
    if (outputs_.empty() || !shown_) return false;
    // A grab already held is a no-op for SDL and the X server alike: let go first, so that
    // the X server sees a new grab (XWayland under GNOME grants only a grab taken after the
    // permission).
    if (wayland_ == nullptr) SDL_SetWindowKeyboardGrab(outputs_.front().window, SDL_FALSE);
    return grab_keyboard();
}

void Window::service() {
    if (wayland_ == nullptr || !shown_) return;
    sync_wayland();
    grabbed_ = wayland_->shortcuts_asked();
    // A window whose buffers were not ready at the last present (not yet configured, all
    // busy, just made) gets the picture shown last as soon as it can take it.
    if (picture_.width_px <= 0 || picture_.height_px <= 0) return;
    const bool pending =
        std::any_of(outputs_.begin(), outputs_.end(), [](const Output& o) { return o.redraw; });
    if (!pending) return;
    std::swap(picture_, frame_);
    for (Output& out : outputs_) {
        if (out.redraw) draw(out, true);
    }
    std::swap(picture_, frame_);
}

bool Window::wait(int timeout_ms, WaylandInput& in) {
    if (wayland_ == nullptr) return false;
    wayland_->wait(timeout_ms, in);
    if (in.redraw) {
        sync_wayland();
        for (Output& out : outputs_) out.redraw = true;
    }
    return true;
}

HoldState Window::hold() {
    if (outputs_.empty() || !shown_) return HoldState::held;
    if (wayland_ != nullptr) {
        // What a compositor allows: full screen and each window's shortcuts asked for again
        // where they were taken back (a normal window asks for its shortcuts only). It never
        // lets a client take the focus.
        const bool asked = wayland_->hold();
        grabbed_ = wayland_->shortcuts_asked();
        return asked ? HoldState::repairing : HoldState::held;
    }
    SDL_Window* first = outputs_.front().window;
    if (windowed_) {
        // A normal window for development: the keyboard while it has the focus, no more.
        if (!grabbed_) {
            SDL_SetWindowKeyboardGrab(first, SDL_TRUE);
            grabbed_ = SDL_GetWindowKeyboardGrab(first) == SDL_TRUE;
        }
        return HoldState::held;
    }
    if (x11_ != nullptr) {
        std::vector<HoldTarget> targets;
        for (const Output& out : outputs_) {
            targets.push_back({x11_ids(out.window).window, out.x, out.y, out.w, out.h});
        }
        const X11Hold::Result r = x11_->hold(targets);
        if (r.other_grab) {
            grabbed_ = false;
            return HoldState::other_grab;
        }
        // The window manager is asked to activate it too (it then puts it in front again).
        if (r.activate) SDL_RaiseWindow(first);
        grabbed_ = r.keyboard;
        return r.repaired ? HoldState::repairing : HoldState::held;
    }
    bool repaired = false;
    bool focused = false;
    for (const Output& out : outputs_) {
        const Uint32 flags = SDL_GetWindowFlags(out.window);
        if ((flags & SDL_WINDOW_MINIMIZED) != 0) {
            SDL_RestoreWindow(out.window);
            repaired = true;
        }
        if ((flags & SDL_WINDOW_HIDDEN) != 0) {
            SDL_ShowWindow(out.window);
            repaired = true;
        }
        if ((flags & SDL_WINDOW_INPUT_FOCUS) != 0) focused = true;
    }
    if (!focused) {
        SDL_RaiseWindow(first);
        repaired = true;
    }
    SDL_SetWindowKeyboardGrab(first, SDL_TRUE);
    grabbed_ = SDL_GetWindowKeyboardGrab(first) == SDL_TRUE;
    SDL_SetWindowMouseGrab(first, SDL_TRUE);
    return repaired || !grabbed_ ? HoldState::repairing : HoldState::held;
}

void Window::present(const pc::VideoAdapter& video, bool whole) {
    if (wayland_ != nullptr && shown_) sync_wayland();
    if (outputs_.empty() || !shown_) return;
    pc::render_into(video, frame_);
    if (frame_.width_px <= 0 || frame_.height_px <= 0) return;
    const bool new_size =
        frame_.width_px != picture_.width_px || frame_.height_px != picture_.height_px;
    if (new_size || whole) {
        for (Output& out : outputs_) out.redraw = true;
    }
    const bool all_redraw =
        std::all_of(outputs_.begin(), outputs_.end(), [](const Output& o) { return o.redraw; });
    if (all_redraw) {
        box_x0_ = box_y0_ = 0;
        box_x1_ = frame_.width_px;
        box_y1_ = frame_.height_px;
    } else {
        const pc::FrameBox box = pc::changed_box(frame_, picture_);
        if (box.empty()) return;
        box_x0_ = box.x0;
        box_y0_ = box.y0;
        box_x1_ = box.x1;
        box_y1_ = box.y1;
    }
    for (Output& out : outputs_) draw(out, out.redraw);
    std::swap(picture_, frame_);
}

void Window::draw(Output& out, bool whole) {
    if (wayland_ != nullptr) {
        const std::optional<Canvas> canvas = wayland_->canvas(out.wayland_id);
        if (!canvas) return;  // drawn once the compositor has said its size
        const Painted p = paint(out, {canvas->pixels, canvas->w, canvas->h, canvas->pitch}, whole);
        if (p.empty()) return;
        wayland_->commit(out.wayland_id, p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0);
        return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(out.window);
    if (surface == nullptr) return;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const Painted p = paint(out,
                            {static_cast<std::uint8_t*>(surface->pixels), surface->w, surface->h,
                             surface->pitch, surface->format},
                            whole);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (p.empty()) return;
    if (p.x0 == 0 && p.y0 == 0 && p.x1 == surface->w && p.y1 == surface->h) {
        SDL_UpdateWindowSurface(out.window);
    } else {
        const SDL_Rect dirty{p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0};
        SDL_UpdateWindowSurfaceRects(out.window, &dirty, 1);
    }
}

Window::Painted Window::paint(Output& out, const Target& t, bool whole) {
    if (t.pixels == nullptr || t.w <= 0 || t.h <= 0) return {};
    if (t.w != out.surface_w || t.h != out.surface_h ||
        static_cast<int>(out.source_x.size()) != t.w || whole) {
        whole = true;
        out.surface_w = t.w;
        out.surface_h = t.h;
        const Rect r = fit_four_by_three(t.w, t.h);
        out.source_x.assign(static_cast<std::size_t>(t.w), -1);
        out.source_y.assign(static_cast<std::size_t>(t.h), -1);
        for (int x = r.x; x < r.x + r.w; ++x) {
            out.source_x[static_cast<std::size_t>(x)] =
                static_cast<int>(static_cast<long long>(x - r.x) * frame_.width_px / r.w);
        }
        for (int y = r.y; y < r.y + r.h; ++y) {
            out.source_y[static_cast<std::size_t>(y)] =
                static_cast<int>(static_cast<long long>(y - r.y) * frame_.height_px / r.h);
        }
    }
    out.redraw = false;
    const int bx0 = whole ? 0 : box_x0_;
    const int by0 = whole ? 0 : box_y0_;
    const int bx1 = whole ? frame_.width_px : box_x1_;
    const int by1 = whole ? frame_.height_px : box_y1_;

    // The window area the changed picture box covers.
    int wx0 = t.w, wx1 = 0, wy0 = t.h, wy1 = 0;
    for (int x = 0; x < t.w; ++x) {
        const int sx = out.source_x[static_cast<std::size_t>(x)];
        if (sx >= bx0 && sx < bx1) {
            wx0 = std::min(wx0, x);
            wx1 = x + 1;
        }
    }
    for (int y = 0; y < t.h; ++y) {
        const int sy = out.source_y[static_cast<std::size_t>(y)];
        if (sy >= by0 && sy < by1) {
            wy0 = std::min(wy0, y);
            wy1 = y + 1;
        }
    }

    const SDL_PixelFormat* fmt = t.format;
    const bool xrgb = fmt == nullptr || (fmt->BytesPerPixel == 4 && fmt->Rmask == 0xFF0000 &&
                                         fmt->Gmask == 0xFF00 && fmt->Bmask == 0xFF);
    const std::uint32_t alpha = fmt != nullptr ? fmt->Amask : 0;
    const int bytes = fmt != nullptr ? fmt->BytesPerPixel : 4;
    if (whole) {
        // Black everywhere first: the bars.
        const std::uint32_t black = fmt != nullptr ? SDL_MapRGB(fmt, 0, 0, 0) : 0;
        for (int y = 0; y < t.h; ++y) {
            std::uint8_t* row =
                t.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(t.pitch);
            if (black == 0) {
                std::memset(row, 0,
                            static_cast<std::size_t>(t.w) * static_cast<std::size_t>(bytes));
            } else {
                for (int x = 0; x < t.w; ++x) {
                    std::memcpy(row + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes),
                                &black, static_cast<std::size_t>(bytes));
                }
            }
        }
    }
    const auto src_w = static_cast<std::size_t>(frame_.width_px);
    for (int y = wy0; y < wy1; ++y) {
        const int sy = out.source_y[static_cast<std::size_t>(y)];
        const std::uint32_t* src = frame_.rgb.data() + static_cast<std::size_t>(sy) * src_w;
        std::uint8_t* row =
            t.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(t.pitch);
        for (int x = wx0; x < wx1; ++x) {
            const int sx = out.source_x[static_cast<std::size_t>(x)];
            const std::uint32_t rgb = src[sx];
            if (xrgb) {
                std::uint32_t px = rgb | alpha;
                std::memcpy(row + static_cast<std::size_t>(x) * 4, &px, 4);
            } else {
                const Uint32 px = SDL_MapRGB(fmt, static_cast<Uint8>(rgb >> 16),
                                             static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
                std::memcpy(row + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes),
                            &px, static_cast<std::size_t>(bytes));
            }
        }
    }
    if (whole) return {0, 0, t.w, t.h};
    if (wx1 <= wx0 || wy1 <= wy0) return {};
    return {wx0, wy0, wx1, wy1};
}

}  // namespace desktop
