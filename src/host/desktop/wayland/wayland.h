// Our own part of a window on a native Wayland compositor (SDL keeps the window itself):
//
// - the picture, in shared-memory buffers of our own (SDL's window surface there is a GL
//   texture, which costs a hundred megabytes); each buffer remembers the part of the
//   picture that changed since it was last drawn, so a typed letter still costs a letter;
// - the compositor's keyboard shortcuts, asked for through the keyboard-shortcuts-inhibit
//   protocol, and asked for again as soon as the compositor takes them back (GNOME's
//   Super+Escape) and whenever the window gets the focus back.
//
// Our objects live on an event queue of their own on SDL's connection; dispatch() handles
// what the compositor sent for them (SDL reads the connection in its event pump).
#pragma once

#include <cstdint>
#include <memory>

struct SDL_Window;
struct SDL_Surface;

namespace desktop {

class WaylandSurface {
  public:
    // For a window of SDL's Wayland driver: nullptr for another driver, or when the
    // compositor offers no shared memory.
    static std::unique_ptr<WaylandSurface> attach(SDL_Window* window);
    ~WaylandSurface();
    WaylandSurface(const WaylandSurface&) = delete;
    WaylandSurface& operator=(const WaylandSurface&) = delete;

    // A picture of `w` x `h` pixels to draw into (32-bit XRGB), holding what was committed
    // last; nullptr when no memory can be had.
    SDL_Surface* canvas(int w, int h);
    // Show the canvas; the rectangle is the part drawn since the last commit (w <= 0: all).
    void commit(int x, int y, int w, int h);

    // Ask for the compositor's shortcuts unless they are asked for or held already.
    void inhibit_shortcuts();
    // Asked for and not taken back.
    bool shortcuts_asked() const;
    // The compositor's events for our objects: buffers given back, shortcuts granted or
    // taken back (then they are asked for again, at most once a second).
    void dispatch();

  private:
    struct Impl;
    explicit WaylandSurface(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace desktop
