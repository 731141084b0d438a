// The window: the visual page of the adapter shown at 4:3 (nearest scaling, black bars),
// the whole screen unless a normal window was asked for, no mouse cursor, the keyboard
// grabbed while the window has focus. Drawn by SDL's software renderer (the accelerated
// ones cost a hundred megabytes more and gain nothing at these sizes). SDL types stay
// in this folder.
#pragma once

#include <cstdint>

#include "pc/video_render.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace pc {
class VideoAdapter;
}

namespace desktop {

class Window {
public:
    explicit Window(bool windowed) : windowed_(windowed) {}
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Create the window (once) and show it. False when it cannot be made.
    bool show();
    void hide();
    bool shown() const { return shown_; }
    // SDL's id of the window, to match its events.
    std::uint32_t id() const;
    // The X window, for the XWayland grab permission; 0 elsewhere.
    unsigned long x11_window() const;

    // Grab the keyboard (again); true when the grab holds.
    bool grab_keyboard();

    // Draw the visual page and present it.
    void present(const pc::VideoAdapter& video);

private:
    bool windowed_;
    bool shown_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texture_w_ = 0;
    int texture_h_ = 0;
    pc::Frame frame_;
};

}  // namespace desktop
