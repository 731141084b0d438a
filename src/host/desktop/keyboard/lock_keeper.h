// The keyboard's lights and lock keys as jox found them, put back at every end. Made once at
// start, after the X connection: a note of the lights and locks left by a run that did not
// end cleanly is put back first, then the state as found is saved and this run's note
// written (light_note.h). Gone at the end: the lights put back, the lock keys as the run's
// end asks (below), and the note removed.
//
// A crash ends jox without this: what async-signal-safe calls can put back the lights
// register with signals.h as they are driven (lights.h); the rest the next start puts
// back from the note.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/desktop/keyboard/light_note.h"
#include "host/desktop/keyboard/lights.h"

namespace desktop {

class X11;

class LockKeeper {
  public:
    // Where the note goes: the display's name and $XDG_RUNTIME_DIR (may be null).
    struct NotePlace {
        std::string display;
        const char* runtime_dir = nullptr;
    };
    // `x11` may be null; it must outlive the keeper. Without a place no note is kept. A note
    // that cannot be placed or written is said in one line on standard error.
    LockKeeper(X11* x11, int tty_fd, std::optional<NotePlace> place);
    ~LockKeeper();
    LockKeeper(const LockKeeper&) = delete;
    LockKeeper& operator=(const LockKeeper&) = delete;

    // The lock state as found, as BIOS flag bits (40h Caps, 20h Num, 10h Scroll).
    std::uint8_t lock_flags() const { return found_flags_; }
    // The real lights, for the host to drive.
    Lights& lights() { return *lights_; }

    // The program ended normally: the X lock keys follow its lock flags `bios_flags`.
    void ended_normally(std::uint8_t bios_flags) { normal_end_flags_ = bios_flags; }
    // A signal ended it: the lock keys go back as found, as the next start would after a
    // crash.
    void ended_by_signal() { by_signal_ = true; }

  private:
    void keep_note(const NotePlace& place);

    X11* x11_;
    int tty_fd_;
    std::uint8_t found_flags_ = 0;
    std::optional<std::uint8_t> console_locks_;
    std::optional<NoteFile> note_;
    std::optional<Lights> lights_;
    std::optional<std::uint8_t> normal_end_flags_;
    bool by_signal_ = false;
};

}  // namespace desktop
