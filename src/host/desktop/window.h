// The windows: one borderless full-screen window on every display (one normal window when
// a window was asked for), each showing the visual page of the adapter at 4:3 in its own
// middle (nearest scaling, black bars), with no mouse cursor. The picture is laid out for
// each window's real surface, never for an assumed screen. Drawn straight into the window
// surfaces by our own nearest-neighbour loop, and only the part that changed since the last
// present is redrawn and sent (a typed letter costs a letter per display, not a screen). The
// GL renderers would cost a hundred megabytes more and gain nothing at these sizes. On native
// Wayland the windows are our own (wayland/wayland.h: one per output, shared-memory buffers,
// our own keyboard); SDL makes none there.
//
// Holding the child: hold() is called now and then (and after every focus change). It maps,
// raises and focuses the windows again and grabs the keyboard and the pointer, unless another
// client holds the keyboard (a password dialog, a screen locker): then it does nothing and
// says so. On X11 it works on the X windows themselves (x11_hold.h); on native Wayland it asks
// again for full screen and each window's shortcuts where the compositor took them back;
// elsewhere through SDL. While the windows are shown full screen, KDE's global shortcuts are
// blocked (kde_shortcuts.h); on KDE, when our X windows are first shown full screen, KWin's
// rule for them is added to the user's KWin settings if it is missing (kwin_rule.h).
// Mouse buttons, wheel, motion and touch are not even queued: they do nothing.
// SDL types stay in this folder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/desktop/kde_shortcuts.h"
#include "host/desktop/wayland/wayland.h"
#include "pc/video_render.h"

struct SDL_Window;
struct SDL_PixelFormat;

namespace pc {
class VideoAdapter;
}

namespace desktop {

class X11Hold;

// What hold() found.
enum class HoldState {
    held,        // shown, on top, focused, keyboard and pointer grabbed
    repairing,   // something was put back: look again soon
    other_grab,  // another client holds the keyboard: nothing done, try again later
};

class Window {
  public:
    // `wayland`: our own connection on native Wayland (the windows are ours), else null (the
    // windows are SDL's). `kwin_rule`: on KDE, add KWin's rule for our X windows.
    Window(bool windowed, WaylandDisplay* wayland, bool kwin_rule);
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
    // Draw what windows could not take at the last present (on native Wayland).
    void service();
    // On native Wayland the windows are waited on here, not through SDL's events: wait up
    // to timeout_ms for them, what came in is added to `in`. False (nothing done) elsewhere.
    // Throws DisplayLost when the compositor's connection fails.
    bool wait(int timeout_ms, WaylandInput& in);
    // The last grab held (false after focus went elsewhere or the grab was refused).
    bool grabbed() const { return grabbed_; }
    void grab_lost() { grabbed_ = false; }

    // Draw the visual page and present it on every window; `whole`: redraw everything.
    void present(const pc::VideoAdapter& video, bool whole = false);

  private:
    struct Output {
        SDL_Window* window = nullptr;    // SDL's, or null: our own Wayland window
        std::uint32_t wayland_id = 0;    // our own Wayland window's
        int x = 0, y = 0, w = 0, h = 0;  // the display's bounds it was made for
        int surface_w = 0;               // the surface the picture was laid out for
        int surface_h = 0;
        bool redraw = true;         // draw everything on the next present
        std::vector<int> source_x;  // per window column: the picture column shown there
        std::vector<int> source_y;  // per window row: the picture row, -1 in the bars
    };
    bool open_output(int display);
    void close_output(Output& out);
    void draw(Output& out, bool whole);
    // A window's pixels to paint into; `format` null: 32-bit XRGB.
    struct Target {
        std::uint8_t* pixels = nullptr;
        int w = 0, h = 0, pitch = 0;
        const SDL_PixelFormat* format = nullptr;
    };
    // The part of a window painted (x1, y1 exclusive).
    struct Painted {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
    };
    // Paint the picture's changed part (or all of it) into a window's pixels.
    Painted paint(Output& out, const Target& target, bool whole);
    // Our own Wayland windows as outputs_ (windows come and go with the outputs).
    void sync_wayland();
    void show_window(Output& out);
    void show_all();
    // KWin's rule for our windows, when on KDE and missing, and KWin told.
    void add_kwin_rule();

    bool windowed_;
    bool kwin_rule_;  // KWin's rule still to be seen to (once a run)
    bool shown_ = false;
    bool grabbed_ = false;
    std::vector<Output> outputs_;
    WaylandDisplay* wayland_;
    std::unique_ptr<X11Hold> x11_;
    KdeShortcuts kde_shortcuts_;  // blocked while the windows are shown full screen
    pc::Frame frame_;
    pc::Frame picture_;  // what the windows show, at the mode's size
    int box_x0_ = 0, box_y0_ = 0, box_x1_ = 0, box_y1_ = 0;  // the picture's changed part
};

}  // namespace desktop
