// The desktop host: real time, real keys, the window, the terminal, sound and lights.
//
// At each deadline the host hands on sound and lights, shows what changed (the terminal
// for text modes when jox was started from one, else the window), and keeps virtual time
// in step with real time (pc/pacer.h; from the first thing the program shows): once the
// program is a tick ahead, the host waits for real time with SDL_WaitEventTimeout or, with
// no window, poll() on the terminal. While sound plays, the sound queue paces virtual time
// instead (audio.h). Keys go to the machine as they come; a key ends a wait at once while
// the lead is below its bound. Quiet for a second, the host sleeps up to 200 ms at a time
// and then brings virtual time up to real time.
//
// Keys: the window's keys go to the machine as set-1 bytes (keymap.h); SDL's own repeats are
// dropped, since the emulated keyboard repeats on virtual time. On native Wayland the windows
// are our own and are waited on through their connection, not SDL's events. The terminal's keys are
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
#include "host/desktop/pacer.h"
#include "host/desktop/settings.h"
#include "host/desktop/terminal/terminal_keys.h"
#include "host/desktop/terminal/terminal_screen.h"
#include "host/desktop/terminal/tty.h"
#include "host/desktop/window.h"
#include "host/desktop/x11/x11.h"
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

class DesktopHost final : public pc::Host {
  public:
    explicit DesktopHost(HostParts parts);
    ~DesktopHost() override;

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
    std::int64_t real_ns() const;
    void check_signal();
    void open_window();
    // Sound and lights up to virtual time v.
    void pass_on(pc::Machine& m, std::int64_t v);
    // When show may present: only once a frame has passed since the last present, or now.
    enum class Present { at_frame_rate, now };
    // The display brought up to date (a present at most 60 times a second unless now).
    void show(pc::Machine& m, std::int64_t r, Present when);
    // Wait w out, keys posted as they come; true when a key came. before_posting: the
    // program waits for a key (or the host sleeps), so virtual time moves to real time
    // before a key is posted.
    bool wait(pc::Wait w, pc::Machine& m, bool before_posting = false);
    void pump(pc::Machine& m, int wait_ms, bool before_posting = false);
    // Quiet long enough: until when to sleep.
    std::optional<std::int64_t> quiet_sleep(std::int64_t r) const;
    // Sleep until real time until_r_ns or a key, then virtual time up to real time.
    void sleep(pc::Machine& m, std::int64_t until_r_ns);
    void handle_event(pc::Machine& m, const SDL_Event& ev);
    // A window's key, by its USB usage (SDL's scancode), pressed or released.
    void handle_key(pc::Machine& m, int usage, bool pressed);
    // What our own Wayland windows got during a wait.
    void handle_wayland(pc::Machine& m, const WaylandInput& in);
    void handle_terminal(pc::Machine& m, bool before_posting);
    void input_came(pc::Machine& m);
    // The program has shown something since the start (a picture, a light, a sound).
    bool shown_something(pc::Machine& m) const;
    // No window, and no terminal or one that has hung up: nothing can type.
    bool nobody_types() const;
    // The windows held: see Window::hold().
    void hold_windows();
    void note_key_time(std::int64_t r);
    void log_timing(std::int64_t presented_r_ns);

    HostParts parts_;
    std::optional<Pacer> pacer_;
    Window window_;
    TerminalScreen screen_;
    TerminalKeyParser term_keys_;
    std::vector<TermStroke> strokes_;
    StrokeQueue queued_;  // terminal strokes not yet given to the keyboard
    std::int64_t next_deadline_ns_ = 0;
    std::uint64_t shown_generation_ = ~std::uint64_t{0};
    std::int64_t last_present_r_ns_ = 0;
    int stop_signal_ = 0;
    std::int64_t last_pump_r_ns_ = 0;
    std::int64_t next_hold_r_ns_ = 0;
    std::int64_t last_grab_try_r_ns_ = 0;
    bool present_pending_ = false;
    bool force_present_ = false;
    bool had_input_ = false;
    bool before_posting_ = false;
    std::uint8_t first_leds_ = 0;
    std::uint64_t start_generation_ = 0;
    bool sound_started_ = false;
    int answers_ = 0;  // key waits the host answered itself
    bool leds_changed_ = false;
    // Since when nothing was shown, sounded or lit and no key came (real time).
    std::int64_t quiet_since_r_ns_ = 0;
    std::uint64_t active_generation_ = 0;
    std::uint8_t active_leds_ = 0;
    bool asleep_ = false;
    std::vector<std::int64_t> key_times_r_ns_;
    std::FILE* timing_ = nullptr;
};

}  // namespace desktop
