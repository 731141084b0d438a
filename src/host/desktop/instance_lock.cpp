#include "host/desktop/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace desktop {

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

std::unique_ptr<InstanceLock> InstanceLock::take(std::string_view display, bool& held_elsewhere) {
    held_elsewhere = false;
    std::string dir;
    std::string name = file_name(display);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime == '/') {
        dir = runtime;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        dir = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
        name = "jox-" + std::to_string(getuid()) + name.substr(3);
    }
    const std::string path = dir + "/" + name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        held_elsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
    ::close(fd_);
}

}  // namespace desktop
