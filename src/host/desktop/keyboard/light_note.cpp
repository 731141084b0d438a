/*
 * Turns the saved lock and light state into a short text of hex words and back, and keeps that
 * text in a file private to the user. format and parse mirror each other, so a change to a line's
 * fields has to be made in both. parse takes a note whole or not at all, relying on the fixed
 * first line and the closing "end". NoteFile::place has to come first, since it picks and checks
 * the folder and is the way to get a NoteFile; read, write and remove then work on that path.
 */
#include "host/desktop/keyboard/light_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/expected.h"
#include "pc/printable.h"

namespace desktop {

namespace {

constexpr std::string_view kFirstLine = "jox lights 1";

std::string hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", v);
    return buf;
}

// The words are views into `line` and last no longer than its text. Runs of spaces count as one
// gap.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    while (!line.empty()) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        // find gives npos for the last word; the min turns that into the line's length, so
        // remove_prefix stays in bounds.
        const auto end = std::min(line.find(' '), line.size());
        out.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return out;
}

// The whole word must be hex and fit T, which has to be unsigned for the limit to work: for
// std::uint8_t it is 255, so "ff" passes and "100" is refused. `out` is left alone on failure.
template <typename T>
bool hex_word(std::string_view w, T& out) {
    unsigned long v = 0;
    const auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v, 16);
    if (ec != std::errc{} || p != w.data() + w.size() || v > static_cast<unsigned long>(T(~T{}))) {
        return false;
    }
    out = static_cast<T>(v);
    return true;
}

// Display ":0" becomes "_0". A '/' is replaced too, so the result stays one file name inside the
// chosen folder.
std::string plain_name(std::string_view display) {
    std::string name;
    for (char c : display) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    return name;
}

bool our_writable_dir(const std::string& dir) {
    struct stat st {};
    // Making, renaming and removing files in a folder needs both write and search permission on
    // it.
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           ::access(dir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::string LightNote::format() const {
    std::string out(kFirstLine);
    out += "\nlocks " + hex(lock_flags) + "\n";
    if (x11) {
        for (std::size_t i = 0; i < x11->size(); ++i) {
            const IndicatorNote& n = (*x11)[i];
            out += "x11 " + hex(static_cast<unsigned>(i));
            // These ten values are read back by parse as words 2 to 11, in this order; with "x11"
            // and the index that makes the 12 words it asks for.
            for (unsigned v :
                 {unsigned{n.present}, unsigned{n.lit}, unsigned{n.flags}, unsigned{n.which_groups},
                  unsigned{n.groups}, unsigned{n.which_mods}, unsigned{n.mods_mask},
                  unsigned{n.real_mods}, unsigned{n.vmods}, unsigned{n.ctrls}}) {
                out += " " + hex(v);
            }
            out += "\n";
        }
    }
    if (console_locks) out += "console " + hex(*console_locks) + "\n";
    // A note cut off in writing lacks this line, which is how parse tells.
    out += "end\n";
    return out;
}

std::optional<LightNote> LightNote::parse(std::string_view text) {
    LightNote note;
    bool first = true;
    bool locks = false;
    bool end = false;
    std::array<bool, 3> seen{};
    std::array<IndicatorNote, 3> x11{};
    // After the first line the others may come in any order. What follows "end" is not looked at.
    while (!text.empty() && !end) {
        const auto nl = text.find('\n');
        if (nl == std::string_view::npos) return std::nullopt;  // cut short
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl + 1);
        if (first) {
            if (line != kFirstLine) return std::nullopt;
            first = false;
            continue;
        }
        const auto w = words(line);
        if (w.empty()) return std::nullopt;
        if (w[0] == "locks" && w.size() == 2) {
            if (!hex_word(w[1], note.lock_flags)) return std::nullopt;
            locks = true;
        } else if (w[0] == "console" && w.size() == 2) {
            std::uint8_t v = 0;
            if (!hex_word(w[1], v)) return std::nullopt;
            note.console_locks = v;
        } else if (w[0] == "x11" && w.size() == 12) {
            std::size_t i = 0;
            // Each index may appear once, and must be below 3.
            if (!hex_word(w[1], i) || i >= x11.size() || seen[i]) return std::nullopt;
            IndicatorNote& n = x11[i];
            // The two flags go through a byte so that a value such as 2 is refused instead of
            // becoming true.
            std::uint8_t present = 0;
            std::uint8_t lit = 0;
            const bool ok = hex_word(w[2], present) && present <= 1 && hex_word(w[3], lit) &&
                            lit <= 1 && hex_word(w[4], n.flags) && hex_word(w[5], n.which_groups) &&
                            hex_word(w[6], n.groups) && hex_word(w[7], n.which_mods) &&
                            hex_word(w[8], n.mods_mask) && hex_word(w[9], n.real_mods) &&
                            hex_word(w[10], n.vmods) && hex_word(w[11], n.ctrls);
            if (!ok) return std::nullopt;
            n.present = present != 0;
            n.lit = lit != 0;
            seen[i] = true;
        } else if (w[0] == "end" && w.size() == 1) {
            end = true;
        } else {
            return std::nullopt;
        }
    }
    if (!end || !locks) return std::nullopt;
    // The X state is restored as a set of three, so a note with one or two x11 lines is refused,
    // while none at all is fine.
    if (seen[0] || seen[1] || seen[2]) {
        if (!(seen[0] && seen[1] && seen[2])) return std::nullopt;
        note.x11 = x11;
    }
    return note;
}

pc::Expected<NoteFile> NoteFile::place(std::string_view display, const char* runtime_dir,
                                       const std::string& tmp_dir) {
    const std::string name = "jox-" + plain_name(display) + ".lights";
    if (runtime_dir != nullptr && runtime_dir[0] == '/' && our_writable_dir(runtime_dir)) {
        return NoteFile(std::string(runtime_dir) + "/" + name);
    }
    const std::string dir = tmp_dir + "/jox-" + std::to_string(::geteuid());
    // A folder that exists already is no failure here; the checks below decide whether it will do.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return pc::Failure{"cannot make " + pc::printable_path(dir) + ": " + std::strerror(errno)};
    }
    struct stat st {};
    // lstat looks at the name itself: a symbolic link put there fails the S_ISDIR test, where stat
    // would have described its target.
    if (::lstat(dir.c_str(), &st) != 0) {
        return pc::Failure{"cannot read " + pc::printable_path(dir) + ": " + std::strerror(errno)};
    }
    // The mask 077 picks the group and other bits: mode 0755 leaves 055 and is refused, 0700
    // leaves 0.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        return pc::Failure{pc::printable_path(dir) + " is not a folder of ours with mode 700"};
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        return pc::Failure{"cannot write in " + pc::printable_path(dir) + ": " +
                           std::strerror(errno)};
    }
    return NoteFile(dir + "/" + name);
}

std::optional<LightNote> NoteFile::read() const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop like the end of the file; a text that lost its "end" line is
        // then refused by parse.
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > 4096) break;  // no note is this long
    }
    ::close(fd);
    return LightNote::parse(text);
}

bool NoteFile::write(const LightNote& note) const {
    // The new file sits in the same folder because rename replaces the old one in a single step
    // only within one file system.
    const std::string tmp = path_ + ".new";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string text = note.format();
    std::string_view rest = text;
    bool ok = true;
    while (ok && !rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        // A short write is no failure: the part written is dropped from `rest` and the loop goes
        // on.
        ok = n > 0;
        if (ok) rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // close stands first in the condition so that the descriptor is closed even after a failed
    // write.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), path_.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

void NoteFile::remove() const {
    ::unlink(path_.c_str());
}

}  // namespace desktop
