// The desktop host: real time, real keys, the window, the terminal, sound and lights.
//
// The host runs the live loop every live host shares (host/live/loop.h) on its hooks: it
// shows what changed on the terminal for text modes when jox was started from one, else in
// the window; it waits for real time with SDL_WaitEventTimeout or, with no window, poll()
// on the terminal; while sound plays, the sound queue paces virtual time (audio.h); it
// holds the windows at the wake-ups. On native Wayland the windows are our own and are waited
// on through their connection, not SDL's events.
//
// Keys: the window's keys go to the machine as set-1 bytes (keymap.h); SDL's own repeats are
// dropped, since the emulated keyboard repeats on virtual time. The terminal's keys are
// pressed and released at once, one stroke at a time (a paste waits in a StrokeQueue). The
// window cannot be closed (Alt+F4 included).
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/desktop/audio.h"
#include "host/desktop/keyboard/lights.h"
#include "host/desktop/settings.h"
#include "host/desktop/terminal/terminal_keys.h"
#include "host/desktop/terminal/terminal_screen.h"
#include "host/desktop/terminal/tty.h"
#include "host/desktop/window.h"
#include "host/desktop/x11/x11.h"
#include "host/live/loop.h"
#include "pc/machine.h"

union SDL_Event;

namespace desktop {

// Set by the signal handlers (SIGINT, SIGTERM, SIGHUP).
extern volatile std::sig_atomic_t g_stop_signal;

// Thrown when the program keeps waiting for keys and nothing can ever type one (no window,
// and no terminal or one that has hung up): the host answers a few key waits itself, then
// gives up.
struct NoInput {};

struct HostParts {
    Settings settings;
    Tty* tty = nullptr;                 // the terminal, or null
    X11* x11 = nullptr;                 // our X connection, or null
    WaylandDisplay* wayland = nullptr;  // on native Wayland our own connection, else null
    Lights* lights = nullptr;
    Audio* audio = nullptr;                  // null: no sound device
    bool display = false;                    // a window can be made (SDL's or our own)
    const layout::Tables* layout = nullptr;  // the keyboard layout terminal characters use
    std::string startup_id;  // DESKTOP_STARTUP_ID as the desktop handed it over, or empty
};

class DesktopHost final : public pc::Host, private live::Hooks {
  public:
    explicit DesktopHost(HostParts parts);
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // The machine is made: start the clock.
    void start(pc::Machine& m);
    void on_deadline(pc::Machine& m) override;
    void on_idle_wait(pc::Machine& m) override;
    // Show the final state (the terminal's last text page) before the end.
    void finish(pc::Machine& m);
    // What puts the terminal back as it was found.
    std::string terminal_restore() const;
    // The signal that stopped the program (a pc::HostStop thrown out of the host), or 0.
    int stop_signal() const { return stop_signal_; }

  private:
    // The live loop's hooks.
    std::int64_t real_ns() const override;
    void check() override;
    bool post_waiting(pc::Machine& m) override { return queued_.feed(m); }
    void wait_input(pc::Machine& m, std::int64_t wait_ns) override;
    void look_for_input(pc::Machine& m, std::int64_t r) override;
    std::optional<std::int64_t> own_due_r_ns() const override { return term_keys_.deadline_ns(); }
    void own_due(pc::Machine& m) override { handle_terminal(m); }
    bool can_present(const pc::VideoAdapter& video) override;
    void present(const pc::VideoAdapter& video, bool repaint) override;
    void presented(std::int64_t r) override { log_timing(r); }
    void lights(std::uint8_t leds) override;
    live::SoundFeed* sound() override;
    bool may_sleep() const override { return !nobody_types(); }
    std::int64_t next_look_r_ns() const override { return next_hold_r_ns_; }

    void open_window();
    void pump(pc::Machine& m, int wait_ms);
    void handle_event(pc::Machine& m, const SDL_Event& ev);
    // A window's key, by its USB usage (SDL's scancode), pressed or released.
    void handle_key(pc::Machine& m, int usage, bool pressed);
    // What our own Wayland windows got during a wait.
    void handle_wayland(pc::Machine& m, const WaylandInput& in);
    void handle_terminal(pc::Machine& m);
    // No window, and no terminal or one that has hung up: nothing can type.
    bool nobody_types() const;
    // The windows held: see Window::hold().
    void hold_windows();
    void note_key_time(std::int64_t r);
    void log_timing(std::int64_t presented_r_ns);

    HostParts parts_;
    live::Loop loop_;
    Window window_;
    TerminalScreen screen_;
    TerminalKeyParser term_keys_;
    std::vector<TermStroke> strokes_;
    StrokeQueue queued_;  // terminal strokes not yet given to the keyboard
    int stop_signal_ = 0;
    std::int64_t last_pump_r_ns_ = 0;
    std::int64_t next_hold_r_ns_ = 0;
    std::int64_t last_grab_try_r_ns_ = 0;
    int answers_ = 0;  // key waits the host answered itself
    std::vector<std::int64_t> key_times_r_ns_;
    std::FILE* timing_ = nullptr;
};

}  // namespace desktop
