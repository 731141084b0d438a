/*
 * Takes over the terminal on standard input and output and gives it back. Opening saves the modes,
 * switches to unbuffered input without echo, and enters the alternate screen, with standard error
 * diverted to a memory file if it shares the terminal. Restoring undoes this in reverse order.
 * What has been changed is also registered with the crash handler, and withdrawn before it is
 * undone here.
 */
#include "host/desktop/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/desktop/signals.h"

namespace desktop {

struct Tty::Saved {
    termios modes{};
};

std::unique_ptr<Tty> Tty::open() {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return nullptr;
    auto tty = std::unique_ptr<Tty>(new Tty(STDIN_FILENO, STDOUT_FILENO));
    if (tcgetattr(tty->in_fd_, &tty->saved_->modes) != 0) return nullptr;
    termios raw = tty->saved_->modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (tcsetattr(tty->in_fd_, TCSAFLUSH, &raw) != 0) return nullptr;
    tty->raw_ = true;
    // Registered before the screen is switched, so a crash during the switch already puts the
    // terminal back.
    crash_restores_terminal(tty->in_fd_, tty->out_fd_, tty->saved_->modes);
    tty->enter_screen();
    return tty;
}

void Tty::enter_screen() {
    write("\x1b[?1049h");
    on_alternate_ = true;
    // Standard error on this same terminal would write over jox's screen and be gone with
    // it: kept until the screen is left.
    struct stat err {};
    struct stat out {};
    // Standard error is diverted only if it is the same terminal device as the output; one
    // redirected to a file or another terminal is left alone.
    if (fstat(STDERR_FILENO, &err) != 0 || fstat(out_fd_, &out) != 0 || !S_ISCHR(err.st_mode) ||
        err.st_rdev != out.st_rdev) {
        return;
    }
    const int kept = memfd_create("jox-messages", MFD_CLOEXEC);
    const int saved = kept >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
    // Text still buffered belongs to the old destination, so it is flushed before the descriptor
    // is replaced.
    std::fflush(stderr);
    if (saved >= 0 && dup2(kept, STDERR_FILENO) >= 0) {
        kept_fd_ = kept;
        stderr_fd_ = saved;
        crash_replays_messages(kept_fd_, stderr_fd_);
        return;
    }
    if (saved >= 0) ::close(saved);
    if (kept >= 0) ::close(kept);
}

void Tty::leave_screen() {
    if (!on_alternate_) return;
    on_alternate_ = false;
    write("\x1b[?1049l");
    if (kept_fd_ < 0) return;
    // Withdrawn before the descriptors are closed, since the crash handler would otherwise use
    // closed or reused numbers.
    crash_forgets_messages();
    // Flushed while standard error still leads to the memory file, so that buffered text is
    // replayed in its place after the earlier lines.
    std::fflush(stderr);
    dup2(stderr_fd_, STDERR_FILENO);
    replay_messages(kept_fd_, STDERR_FILENO);
    ::close(kept_fd_);
    ::close(stderr_fd_);
    kept_fd_ = stderr_fd_ = -1;
}

Tty::Tty(int in_fd, int out_fd)
    : in_fd_(in_fd), out_fd_(out_fd), saved_(std::make_unique<Saved>()) {}

Tty::~Tty() {
    restore();
}

TermSize Tty::size() const {
    winsize ws{};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        return {ws.ws_col, ws.ws_row};
    }
    return {};
}

void Tty::write(std::string_view bytes) {
    // A write may take only part of the bytes, so the rest is tried again. A full terminal is
    // waited for in steps of 100 ms, with no limit on their number.
    while (!bytes.empty()) {
        const ssize_t n = ::write(out_fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{out_fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return;  // the terminal went away: nothing more can be shown
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::vector<std::uint8_t> Tty::read_available() {
    std::vector<std::uint8_t> out;
    std::uint8_t buf[256];
    for (;;) {
        pollfd p{in_fd_, POLLIN, 0};
        if (hung_up_ || ::poll(&p, 1, 0) <= 0) break;
        saw(p.revents);
        if ((p.revents & POLLIN) == 0) break;
        const ssize_t n = ::read(in_fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) {
            hung_up_ = true;  // readable with nothing to read: end of file; or EIO: gone
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

void Tty::saw(short revents) {
    // A hang-up reported together with POLLIN is not noted yet: the last bytes can still be read
    // first.
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (revents & POLLIN) == 0) {
        hung_up_ = true;
    }
}

bool Tty::wait_input(int timeout_ms) {
    if (hung_up_) return false;
    pollfd p{in_fd_, POLLIN, 0};
    // False on a timeout, and also when a signal interrupts the wait, so the caller gets control
    // back early.
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    saw(p.revents);
    return (p.revents & POLLIN) != 0;
}

void Tty::restore() {
    leave_screen();
    if (!raw_) return;
    crash_forgets_terminal();
    // TCSAFLUSH also discards input not yet read, so leftover keys do not reach the shell.
    tcsetattr(in_fd_, TCSAFLUSH, &saved_->modes);
    raw_ = false;
}

}  // namespace desktop
