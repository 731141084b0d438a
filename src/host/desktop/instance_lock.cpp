/*
 * Holds a non-blocking flock on a file or terminal device for as long as an InstanceLock object
 * lives. The take functions differ only in how they choose and open the path; they all end in
 * lock_open_file(), which either wraps the descriptor in the returned object or closes it. A
 * result without a lock has either held_elsewhere set or an error text.
 */
#include "host/desktop/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/printable.h"

namespace desktop {

// Replacing '/' keeps the result a single file name: "wayland-/run/user/1000/wayland-0" gives
// "jox-wayland-_run_user_1000_wayland-0.lock".
std::string InstanceLock::file_name(std::string_view display) {
    std::string name = "jox-";
    for (char c : display) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    name += ".lock";
    return name;
}

std::optional<std::string> InstanceLock::wayland_lock_path(std::string_view wayland_display,
                                                           const char* runtime_dir) {
    if (wayland_display.empty()) wayland_display = "wayland-0";
    if (wayland_display.front() == '/') return std::string(wayland_display) + ".jox-lock";
    if (runtime_dir == nullptr || runtime_dir[0] != '/') return std::nullopt;
    return std::string(runtime_dir) + "/" + std::string(wayland_display) + ".jox-lock";
}

LockTaken InstanceLock::lock_open_file(int fd, const std::string& path) {
    LockTaken taken;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before any other call can change it. When another holder is the cause, the
        // error text stays empty.
        taken.held_elsewhere = errno == EWOULDBLOCK;
        if (!taken.held_elsewhere)
            taken.error = "cannot lock " + pc::printable_path(path) + ": " + std::strerror(errno);
        ::close(fd);
        return taken;
    }
    // The constructor is private, so std::make_unique cannot reach it. From here the object owns
    // the descriptor.
    taken.lock = std::unique_ptr<InstanceLock>(new InstanceLock(fd));
    return taken;
}

LockTaken InstanceLock::take_file(const std::string& path) {
    // O_CLOEXEC keeps a program started later from inheriting the descriptor, and the lock with
    // it; O_NOFOLLOW refuses a symbolic link as the last part of the path.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The second open overwrites errno, and the message should give the reason the file could not
    // be made.
    const int create_errno = errno;
    // flock needs no write access, so a read-only descriptor will do.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return LockTaken{nullptr, false,
                         "cannot make the lock file " + pc::printable_path(path) + ": " +
                             std::strerror(create_errno)};
    }
    return lock_open_file(fd, path);
}

LockTaken InstanceLock::take_terminal(int tty_fd) {
    const char* name = tty_fd >= 0 ? ttyname(tty_fd) : nullptr;
    if (name == nullptr) return LockTaken{nullptr, false, "cannot name the terminal to lock it"};
    // ttyname returns a static buffer that a later call may overwrite, hence the copy.
    const std::string path = name;
    // O_NOCTTY keeps this open from making the device our controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return LockTaken{
            nullptr, false,
            "cannot open " + pc::printable_path(path) + " to lock it: " + std::strerror(errno)};
    }
    return lock_open_file(fd, path);
}

LockTaken InstanceLock::take(std::string_view display) {
    std::string dir;
    std::string name = file_name(display);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime == '/') {
        dir = runtime;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        dir = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
        // The temporary directory may be shared between users. substr(3) drops "jox" but keeps the
        // dash: for user 1000, "jox-x11-0.lock" becomes "jox-1000-x11-0.lock".
        name = "jox-" + std::to_string(getuid()) + name.substr(3);
    }
    return take_file(dir + "/" + name);
}

// Closing gives up the lock but the file stays: if it were removed, two processes could hold locks
// on different files of the same name.
InstanceLock::~InstanceLock() {
    ::close(fd_);
}

}  // namespace desktop
