/*
 * Opens a file for writing by descriptor, sets it to blocking again and wraps it in a stdio
 * stream; the closing function takes that stream back and turns a failed write or close into one
 * line of text.
 */
#include "host/desktop/timing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/printable.h"

namespace desktop {

pc::Expected<std::FILE*> open_timing_file(const std::string& path) {
    // O_NONBLOCK only for the open: a FIFO with no reader answers ENXIO instead of waiting.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        return pc::Failure{
            "cannot write " + pc::printable_path(path) + ": " +
            (errno == ENXIO ? std::string("a pipe that nothing reads") : std::strerror(errno))};
    }
    // The flags are read first so that only O_NONBLOCK is cleared and the rest stay.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Built before close(), which may change errno.
        pc::Failure failure{"cannot write " + pc::printable_path(path) + ": " +
                            std::strerror(errno)};
        ::close(fd);
        return failure;
    }
    std::FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) {
        pc::Failure failure{"cannot write " + pc::printable_path(path) + ": " +
                            std::strerror(errno)};
        ::close(fd);
        return failure;
    }
    return file;
}

std::string close_timing_file(std::FILE* file, const std::string& path) {
    if (file == nullptr) return {};
    // Asked before fclose(), after which the stream must not be touched.
    const bool written = std::ferror(file) == 0;
    // An older errno must not be blamed; if it is still 0 afterwards, the text falls back to "a
    // write failed".
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return {};
    return "cannot write " + pc::printable_path(path) + ": " +
           (errno != 0 ? std::strerror(errno) : "a write failed");
}

}  // namespace desktop
