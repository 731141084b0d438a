// Our own windows on a native Wayland compositor, on a connection of our own (SDL keeps
// only the sound there):
//
// - one window per output (wl_output), made full screen on it through xdg-shell, and asked
//   for full screen again when the compositor drops it; outputs that come get a window,
//   the windows of outputs that go are closed. With no output yet, one window full screen
//   wherever the compositor puts it; `windowed`: one normal window;
// - the picture in shared-memory buffers (wl_shm): each buffer remembers the part of the
//   picture that changed since it was last drawn, so a typed letter still costs a letter;
// - the keyboard (wl_keyboard, the compositor's keymap through xkbcommon): keys as USB
//   usages; the compositor sends no repeats of its own;
// - each window's own keyboard-shortcuts inhibitor, asked for again when the compositor
//   takes it back (at most once a second) and whenever that window gets the focus;
// - the start-up token (xdg-activation) on the first window, the screen kept on
//   (idle-inhibit) and no pointer cursor over our windows.
//
// A connection that fails (the compositor gone, a protocol error) ends the run: wait()
// throws DisplayLost with what happened.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace desktop {

// The connection to the compositor failed; `message` says how, for the one "jox: " line.
struct DisplayLost {
    std::string message;
};

// A window's picture to draw into: 32-bit XRGB pixels, `pitch` bytes a row.
struct Canvas {
    std::uint8_t* pixels = nullptr;
    int w = 0;
    int h = 0;
    int pitch = 0;
};

// What came in during a wait.
struct WaylandInput {
    struct Key {
        int usage = 0;
        bool pressed = false;
    };
    std::vector<Key> keys;
    bool focus_changed = false;
    bool redraw = false;  // a window was resized or made, or its picture is due
};

class WaylandDisplay {
  public:
    // The compositor WAYLAND_DISPLAY names, or nothing when there is none or it lacks what
    // the windows need (a compositor, xdg-shell, shared memory).
    static std::unique_ptr<WaylandDisplay> connect();
    ~WaylandDisplay();
    WaylandDisplay(const WaylandDisplay&) = delete;
    WaylandDisplay& operator=(const WaylandDisplay&) = delete;

    // The desktop's start-up token, handed to the compositor with the first window.
    void set_activation_token(std::string token);

    // Make the windows (one per output, or one normal one) or close them all.
    void show(bool windowed);
    void hide();
    // The windows, each by an id that stays its own while it lives.
    std::vector<std::uint32_t> windows() const;
    // Window `id`'s picture to draw into, holding what was committed last; nothing while the
    // compositor has not said its size, or when no memory can be had.
    std::optional<Canvas> canvas(std::uint32_t id);
    // Show the canvas; the rectangle is the part drawn since the last commit (w <= 0: all).
    void commit(std::uint32_t id, int x, int y, int w, int h);

    // One of the windows has the keyboard focus.
    bool focused() const;
    // Every window's shortcuts are asked for (or held), where the compositor offers that.
    bool shortcuts_asked() const;
    // Ask again for what the compositor took back or never gave: full screen, shortcuts.
    // True when something was asked for.
    bool hold();
    // Ask for every window's shortcuts that are not held.
    void inhibit_shortcuts();

    // Wait up to timeout_ms (0: just look) for the compositor; what came in is added to
    // `in`. Throws DisplayLost when the connection fails.
    void wait(int timeout_ms, WaylandInput& in);

    // The keymap's characters on each key's plain level, by usage (empty before a keymap).
    std::vector<std::pair<int, char32_t>> unshifted() const;

  private:
    struct Impl;
    explicit WaylandDisplay(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace desktop
