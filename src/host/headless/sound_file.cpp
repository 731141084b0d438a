// The speaker's sound of a run, rendered and written a second at a time.
#include "host/headless/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pc/clock.h"
#include "pc/printable.h"

namespace headless {
namespace {

constexpr std::int64_t kPiece_ns = pc::kSecond_ns;

}  // namespace

pc::Expected<void> check_seekable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};  // a new file (or a fault open will name)
    const std::string refused = "--wav: " + pc::printable_path(path);
    constexpr const char* kWhy =
        ": the WAV's sizes are written at its end, so --wav needs a file it can seek in";
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        return pc::Failure{refused + " is a pipe" + kWhy};
    }
    if (S_ISCHR(st.st_mode)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return {};
        const bool seeks = ::lseek(fd, 0, SEEK_CUR) >= 0;
        ::close(fd);
        if (!seeks) return pc::Failure{refused + " cannot be sought in" + kWhy};
    }
    return {};
}

pc::Expected<void> SoundFile::open(const std::string& path) {
    return wav_.open(path);
}

void SoundFile::render_to(std::int64_t t_ns) {
    while (rendered_ns_ < t_ns) {
        rendered_ns_ = std::min(t_ns, rendered_ns_ + kPiece_ns);
        samples_.clear();
        synth_.render_to(rendered_ns_, samples_);
        wav_.write(samples_);
    }
}

void SoundFile::add(std::span<const pc::SpeakerEvent> changes, std::int64_t now_ns) {
    synth_.add(changes);
    // A change still to come is stamped now_ns or later: the whole seconds before are final.
    render_to(now_ns / kPiece_ns * kPiece_ns);
}

pc::Expected<void> SoundFile::finish(std::int64_t end_ns) {
    render_to(end_ns);
    return wav_.finish();
}

}  // namespace headless
