// The note of the keyboard lights and lock state that jox found at start, kept on disk while
// it runs and removed at a clean end. A start that finds one left behind (a run killed or
// crashed) puts that state back before it saves its own.
//
// The note lives in $XDG_RUNTIME_DIR when that is a folder of ours we can write to, else in
// a folder of jox's own under /tmp (jox-UID, mode 700, refused when another user owns it or
// others may write to it); one note per display.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/desktop/x11/indicator_note.h"
#include "pc/expected.h"

namespace desktop {

struct LightNote {
    // The lock state as BIOS flag bits (40h Caps, 20h Num, 10h Scroll).
    std::uint8_t lock_flags = 0;
    // The X indicators Scroll Lock, Num Lock, Caps Lock, when jox drives X's lights.
    std::optional<std::array<IndicatorNote, 3>> x11;
    // The text console's lock state (KDGKBLED bits), when jox runs on one.
    std::optional<std::uint8_t> console_locks;

    std::string format() const;
    // Nothing for a note that is not whole or not ours.
    static std::optional<LightNote> parse(std::string_view text);
    bool operator==(const LightNote&) const = default;
};

class NoteFile {
  public:
    // The note's place for `display`, or why it has none. `runtime_dir` is $XDG_RUNTIME_DIR
    // (may be null), `tmp_dir` the folder that holds jox's own (normally "/tmp").
    static pc::Expected<NoteFile> place(std::string_view display, const char* runtime_dir,
                                        const std::string& tmp_dir);

    const std::string& path() const { return path_; }
    // The note left there, if any (a file that cannot be read as a note is nothing).
    std::optional<LightNote> read() const;
    // Written whole or not at all (a new file renamed over the old). False on failure.
    bool write(const LightNote& note) const;
    void remove() const;

  private:
    explicit NoteFile(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace desktop
