#include "host/desktop/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace desktop {

std::optional<std::string> user_config_path(const EnvLookup& env, std::string_view name) {
    if (const char* config = env("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::string(config) + "/" + std::string(name);
    }
    if (const char* home = env("HOME"); home != nullptr && *home != '\0') {
        return std::string(home) + "/.config/" + std::string(name);
    }
    return std::nullopt;
}

pc::Expected<std::string> read_regular_file(const std::string& path, std::size_t limit) {
    const auto failure = [](std::string why) { return pc::Failure{std::move(why)}; };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failure(std::string("cannot be read: ") + std::strerror(errno));
    std::string text;
    std::optional<std::string> why;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::string("cannot be read: ") + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file";
    } else {
        char buf[8192];
        while (text.size() <= limit) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) why = std::string("cannot be read: ") + std::strerror(errno);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        if (text.size() > limit + 1) text.resize(limit + 1);
    }
    ::close(fd);
    if (why) return failure(std::move(*why));
    return text;
}

}  // namespace desktop
