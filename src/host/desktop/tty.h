// The terminal jox was started from: its modes saved and put back, its size, raw input.
//
// Input is read without line editing or echo; Ctrl+C still interrupts (SIGINT), while the
// suspend and quit characters arrive as keys (a suspended jox would leave the terminal in
// its raw state). Everything is put back when the Tty is destroyed or restore() is called.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace desktop {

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
    void size(int& columns, int& rows) const;
    void write(std::string_view bytes);
    // Bytes typed since the last call (never blocks).
    std::vector<std::uint8_t> read_available();
    // Wait up to timeout_ms for input (or a signal). True when input is waiting.
    bool wait_input(int timeout_ms);
    // The terminal modes as they were found, and typed-ahead input dropped.
    void restore();

  private:
    Tty(int in_fd, int out_fd);
    struct Saved;
    int in_fd_;
    int out_fd_;
    std::unique_ptr<Saved> saved_;
    bool raw_ = false;
};

}  // namespace desktop
