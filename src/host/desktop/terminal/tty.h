// The terminal jox was started from: its modes saved and put back, its size, raw input,
// its alternate screen.
//
// Input is read without line editing or echo; Ctrl+C still interrupts (SIGINT), while the
// suspend and quit characters arrive as keys (a suspended jox would leave the terminal in
// its raw state). jox draws on the terminal's alternate screen, so that what the terminal
// showed before is there again afterwards; while it is shown, what jox writes to standard
// error (when that is this terminal) is kept and written after the screen is left, where
// it stays. Everything is put back when the Tty is destroyed or restore() is called, and on
// a crash (signals.h). A terminal that has hung up (end of file, or the other side gone) is
// marked so; from then on nothing can be typed there.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace desktop {

// A terminal's size in cells.
struct TermSize {
    int columns = 80;
    int rows = 25;
};

class Tty {
  public:
    // The controlling terminal on standard input and output, or nullptr when they are not
    // a terminal.
    static std::unique_ptr<Tty> open();
    ~Tty();
    Tty(const Tty&) = delete;
    Tty& operator=(const Tty&) = delete;

    int input_fd() const { return in_fd_; }
    // The size in cells; 80 x 25 when the terminal does not tell.
    TermSize size() const;
    void write(std::string_view bytes);
    // Bytes typed since the last call (never blocks).
    std::vector<std::uint8_t> read_available();
    // Wait up to timeout_ms for input (or a signal). True when input is waiting.
    bool wait_input(int timeout_ms);
    // End of file or hang-up was seen: no key will come from here.
    bool hung_up() const { return hung_up_; }
    // Back to the terminal's normal screen, and the lines standard error got meanwhile
    // written there. Once; restore() does it too.
    void leave_screen();
    // The normal screen, the terminal modes as they were found, typed-ahead input dropped.
    void restore();

  private:
    Tty(int in_fd, int out_fd);
    void enter_screen();
    void saw(short revents);
    struct Saved;
    int in_fd_;
    int out_fd_;
    std::unique_ptr<Saved> saved_;
    bool raw_ = false;
    bool on_alternate_ = false;
    bool hung_up_ = false;
    int kept_fd_ = -1;    // standard error's lines while the alternate screen is shown
    int stderr_fd_ = -1;  // standard error itself meanwhile
};

}  // namespace desktop
