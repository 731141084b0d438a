// One jox at a time per display. The lock is tied to the display itself: on X11 a selection
// owned on the display (X11::claim_display), on Wayland an exclusive lock on a file beside
// the compositor's own socket, on the Linux console the terminal device. Where none of these
// names the display, a file in the user's runtime directory named after it. A flock lock
// goes with the process, however it ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

class InstanceLock;

// What taking a lock came to: the lock, or that another process holds it, or why it could
// not be taken.
struct LockTaken {
    std::unique_ptr<InstanceLock> lock;
    bool held_elsewhere = false;
    std::string error;
};

class InstanceLock {
  public:
    // An exclusive lock on the file at `path`, made when missing (an existing file is locked
    // even where it cannot be written). No lock when another process holds it or the file
    // cannot be made or opened.
    static LockTaken take_file(const std::string& path);
    // An exclusive lock on the terminal device open on `tty_fd` (opened anew, so that the
    // lock is ours alone and not the shell's).
    static LockTaken take_terminal(int tty_fd);
    // A lock file in the runtime directory ($XDG_RUNTIME_DIR, else the system's temporary
    // directory with the user id in the name), named after `display`.
    static LockTaken take(std::string_view display);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // The lock file beside a Wayland compositor's socket: `wayland_display` is the socket's
    // name in `runtime_dir` or its absolute path. Nothing when the socket has no place.
    static std::optional<std::string> wayland_lock_path(std::string_view wayland_display,
                                                        const char* runtime_dir);
    // The runtime directory's lock file name for a display: characters other than letters,
    // digits, '.', '-' and '_' become '_'.
    static std::string file_name(std::string_view display);

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    // Takes the lock on an open file, or closes it and says why not.
    static LockTaken lock_open_file(int fd, const std::string& path);
    int fd_;
};

}  // namespace desktop
