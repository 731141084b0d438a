// The window: the visual page of the adapter shown at 4:3 (nearest scaling, black bars),
// the whole screen unless a normal window was asked for, no mouse cursor, the keyboard
// grabbed while the window has focus. Drawn straight into the window's surface, scaled by
// our own nearest-neighbour loop, and only the part that changed since the last present is
// redrawn and sent to the display (a typed letter costs a letter, not a screen). The GL
// renderers would cost a hundred megabytes more and gain nothing at these sizes. On native
// Wayland, where SDL's window surface is GL-backed itself, the picture goes into
// shared-memory buffers of our own instead (wayland.h). SDL types stay in this folder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pc/video_render.h"

struct SDL_Window;

namespace pc {
class VideoAdapter;
}

namespace desktop {

class WaylandSurface;

class Window {
  public:
    explicit Window(bool windowed);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Create the window (once) and show it. False when it cannot be made.
    bool show();
    void hide();
    bool shown() const { return shown_; }
    // The window has the keyboard focus.
    bool focused() const;
    // SDL's id of the window, to match its events.
    std::uint32_t id() const;
    // The X window, for the XWayland grab permission; 0 elsewhere.
    unsigned long x11_window() const;

    // Grab the keyboard (on Wayland: ask for the compositor's shortcuts); true when the
    // grab holds (on Wayland: is asked for).
    bool grab_keyboard();
    // Let go of the grab and take it again (on Wayland: ask again if taken back).
    bool grab_keyboard_again();
    // Handle what the compositor sent for our own Wayland objects.
    void service();
    // The last grab held (false after focus went elsewhere or the grab was refused).
    bool grabbed() const { return grabbed_; }
    void grab_lost() { grabbed_ = false; }

    // Draw the visual page and present it; `whole`: redraw everything (after an expose).
    void present(const pc::VideoAdapter& video, bool whole = false);

  private:
    bool windowed_;
    bool shown_ = false;
    bool grabbed_ = false;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<WaylandSurface> wayland_;  // on native Wayland: buffers, shortcuts
    pc::Frame frame_;
    pc::Frame picture_;  // what the window shows, at the mode's size
    int surface_w_ = 0;  // the window surface the picture was laid out for
    int surface_h_ = 0;
    std::vector<int> source_x_;  // per window column: the picture column shown there
    std::vector<int> source_y_;  // per window row: the picture row, -1 in the bars
};

}  // namespace desktop
