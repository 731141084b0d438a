// A recording of a run, for bug reports: the run written as a jox-sim script. Its first
// lines give the start (the layout, the date and clock, the lock state, the adapter, the
// program's words), then every key input the keyboard got, at its virtual millisecond:
//
//   # JOX recorded by jox: replay with  jox-sim --script FILE
//   0 option layout de:nodeadkeys
//   0 option date 2026-12-25
//   0 option clock 17:30:05
//   0 option lock-flags 20
//   0 option adapter vga
//   0 word VENRA!
//   5012 make 1E
//   5101 break 9E
//   # the run ended at 9030 ms
//
// jox-sim then gives the program the same start and the same bytes; where the run's own
// timing hung on the wall clock (the desktop keeps pace with it), the replay's may differ.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/layout/layout.h"
#include "pc/expected.h"
#include "pc/machine.h"

namespace layout {

// What the run started with.
struct RecordStart {
    std::vector<std::string> words;  // the program's words 1, 2, ..., as the host was given them
    LayoutName layout;
    std::int64_t calendar_s = 0;  // seconds since 1970 of the start, as the machine counts
    std::uint8_t lock_flags = 0x20;
    std::string adapter = "vga";  // a jox-sim adapter name
};

class Recording final : public pc::KeyInputObserver {
  public:
    // Creates `path` and writes the start; the fault names the file.
    pc::Expected<void> open(const std::string& path, const RecordStart& start);
    bool is_open() const { return file_ != nullptr; }

    void key_input(std::int64_t t_ns, pc::KeyInput kind,
                   std::span<const std::uint8_t> bytes) override;

    // Writes the end and closes the file; the fault when anything could not be written.
    pc::Expected<void> finish(std::int64_t end_ns);

  private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string path_;
};

// A word as a recording writes it: '#', '%', blanks and control bytes as %HH.
std::string escape_word(std::string_view word);
// The reverse; a '%' without two hex digits after it stands for itself.
std::string unescape_word(std::string_view text);

// "YYYY-MM-DD" and "HH:MM:SS" of seconds since 1970 (UTC, as the machine counts).
std::string calendar_date(std::int64_t calendar_s);
std::string calendar_clock(std::int64_t calendar_s);

}  // namespace layout
