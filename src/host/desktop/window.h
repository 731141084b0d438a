// The windows: one borderless full-screen window on every display (one normal window when
// a window was asked for), each showing the visual page of the adapter at 4:3 in its own
// middle (nearest scaling, black bars), with no mouse cursor. The picture is laid out for
// each window's real surface, never for an assumed screen. Drawn straight into the window
// surfaces by our own nearest-neighbour loop, and only the part that changed since the last
// present is redrawn and sent (a typed letter costs a letter per display, not a screen). The
// GL renderers would cost a hundred megabytes more and gain nothing at these sizes. On native
// Wayland, where SDL's window surface is GL-backed itself, the picture goes into
// shared-memory buffers of our own instead (wayland.h), one set per window.
//
// Holding the child: hold() is called now and then (and after every focus change). It maps,
// raises and focuses the windows again and grabs the keyboard and the pointer, unless another
// client holds the keyboard (a password dialog, a screen locker): then it does nothing and
// says so. On X11 it works on the X windows themselves (x11_hold.h); elsewhere through SDL,
// with the compositor's shortcuts asked for by our own inhibitor on native Wayland.
// Mouse buttons, wheel, motion and touch are not even queued: they do nothing.
// SDL types stay in this folder.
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
class X11Hold;

// What hold() found.
enum class HoldState {
    held,        // shown, on top, focused, keyboard and pointer grabbed
    repairing,   // something was put back: look again soon
    other_grab,  // another client holds the keyboard: nothing done, try again later
};

class Window {
  public:
    explicit Window(bool windowed);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Create the windows (one per display) and show them. False when none can be made.
    bool show();
    void hide();
    bool shown() const { return shown_; }
    // How many windows there are (one per display while shown full screen).
    std::size_t count() const { return outputs_.size(); }
    // One of the windows has the keyboard focus.
    bool focused() const;
    // The first window's X window, for the XWayland grab permission; 0 elsewhere.
    unsigned long x11_window() const;

    // Displays came, went or changed: every display gets its window again, windows of
    // displays that are gone are closed.
    void displays_changed();

    // Take the child back (see above).
    HoldState hold();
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

    // Draw the visual page and present it on every window; `whole`: redraw everything.
    void present(const pc::VideoAdapter& video, bool whole = false);

  private:
    struct Output {
        SDL_Window* window = nullptr;
        int x = 0, y = 0, w = 0, h = 0;  // the display's bounds it was made for
        int surface_w = 0;               // the surface the picture was laid out for
        int surface_h = 0;
        bool redraw = true;         // draw everything on the next present
        std::vector<int> source_x;  // per window column: the picture column shown there
        std::vector<int> source_y;  // per window row: the picture row, -1 in the bars
        std::unique_ptr<WaylandSurface> wayland;  // on native Wayland: buffers, shortcuts
    };
    bool open_output(int display);
    void close_output(Output& out);
    void draw(Output& out, bool whole);
    void show_window(Output& out);
    void show_all();

    bool windowed_;
    bool shown_ = false;
    bool grabbed_ = false;
    std::vector<Output> outputs_;
    std::unique_ptr<X11Hold> x11_;
    pc::Frame frame_;
    pc::Frame picture_;  // what the windows show, at the mode's size
    int box_x0_ = 0, box_y0_ = 0, box_x1_ = 0, box_y1_ = 0;  // the picture's changed part
};

}  // namespace desktop
