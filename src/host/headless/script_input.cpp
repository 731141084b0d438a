// A script's lines, read from text or from a file, with a copy where the file cannot be read
// twice.
#include "host/headless/script_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/printable.h"

namespace headless {
namespace {

constexpr std::size_t kBlockBytes = 65536;

// An errno of 0 means the C library recorded no reason, so the caller's own wording stands in for
// strerror's "Success".
std::string error_text(int error, const char* otherwise) {
    return error != 0 ? std::strerror(error) : otherwise;
}

// The directory for the copy of a script: TMPDIR, else /tmp.
std::string temporary_dir() {
    const char* dir = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset; otherwise the copy's path would start at the
    // root directory.
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

}  // namespace

// Both views point into the caller's text: block_ shrinks as lines are split off, while text_
// stays whole so that rewind() can start over. With no file_, fill() returns false at once and the
// rest of the text becomes the last line.
ScriptInput ScriptInput::of_text(std::string_view text, std::string name) {
    ScriptInput input;
    input.name_ = std::move(name);
    input.text_ = text;
    input.block_ = text;
    return input;
}

pc::Expected<void> ScriptInput::open(const std::string& path) {
    name_ = path;
    if (path == "-") {
        // A descriptor of its own, so that closing the input leaves the process's alone.
        const int fd = ::dup(STDIN_FILENO);
        if (fd >= 0) {
            file_.reset(::fdopen(fd, "rb"));
            if (!file_) ::close(fd);
        }
        // Copied even when a regular file is redirected in: standard input may already stand past
        // its start, and seeking to 0 would then read other bytes than the first reading did.
        needs_copy_ = true;
    } else {
        file_.reset(std::fopen(path.c_str(), "rb"));
        struct stat st {};
        // The null test must come first, since fileno needs an open file.
        needs_copy_ = !file_ || ::fstat(::fileno(file_.get()), &st) != 0 || !S_ISREG(st.st_mode);
    }
    if (!file_) {
        fail("cannot read the script " + pc::printable_path(path) + ": " +
             error_text(errno, "cannot open it"));
        return pc::Failure{fault_};
    }
    return {};
}

bool ScriptInput::fail(std::string message) {
    // The first fault wins, as later ones may only follow from it. The constant false lets callers
    // write "return fail(...)".
    if (fault_.empty()) fault_ = std::move(message);
    return false;
}

bool ScriptInput::fill() {
    if (!file_) return false;
    buffer_.resize(kBlockBytes);
    errno = 0;
    const std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
    // fread gives 0 both at the end and on an error; only ferror tells them apart.
    if (got == 0) {
        if (std::ferror(file_.get()) != 0)
            return fail("cannot read the script " + pc::printable_path(name_) + ": " +
                        error_text(errno, "a read failed"));
        return false;
    }
    if (needs_copy_) {
        const std::string where = "cannot copy the script " + pc::printable_path(name_) +
                                  " to a temporary file in " + temporary_dir() + ": ";
        // Made only once a block has arrived, so empty input creates no temporary file; rewind()
        // relies on this.
        if (!copy_) {
            std::string path = temporary_dir() + "/jox-sim-script-XXXXXX";
            const int fd = ::mkstemp(path.data());
            if (fd < 0) return fail(where + error_text(errno, "cannot make it"));
            ::unlink(path.c_str());
            copy_.reset(::fdopen(fd, "w+b"));
            if (!copy_) {
                // Saved because close may overwrite errno.
                const int error = errno;
                ::close(fd);
                return fail(where + error_text(error, "cannot make it"));
            }
        }
        errno = 0;
        if (std::fwrite(buffer_.data(), 1, got, copy_.get()) != got)
            return fail(where + error_text(errno, "a write failed"));
    }
    block_ = std::string_view(buffer_.data(), got);
    return true;
}

// A line inside one block is returned as a view of it, without copying; one that crosses blocks is
// gathered in line_. "ab\ncd" gives "ab" and "cd", while "ab\n" gives "ab" and an empty line.
bool ScriptInput::next_line(std::string_view& line) {
    if (ended_ || !fault_.empty()) return false;
    line_.clear();
    bool across_blocks = false;
    while (true) {
        const std::size_t end = block_.find('\n');
        if (end != std::string_view::npos) {
            if (across_blocks) {
                line_.append(block_.substr(0, end));
                line = line_;
            } else {
                line = block_.substr(0, end);
            }
            block_.remove_prefix(end + 1);
            return true;
        }
        // Must happen before fill(), which overwrites the buffer that block_ points into.
        line_.append(block_);
        block_ = {};
        across_blocks = true;
        if (!fill()) {
            if (!fault_.empty()) return false;
            ended_ = true;
            line = line_;
            return true;
        }
    }
}

bool ScriptInput::rewind() {
    if (!fault_.empty()) return false;
    if (!ended_)
        return fail("cannot read the script " + pc::printable_path(name_) +
                    " again before its end");
    ended_ = false;
    line_.clear();
    // For a file text_ is empty, so the next call to next_line() begins with fill().
    block_ = text_;
    if (needs_copy_) {
        // Cleared so that the second reading, which is of the copy, is not copied in turn.
        needs_copy_ = false;
        if (copy_) {
            errno = 0;
            // fwrite may only have buffered the last bytes, so a full disk can first show here.
            if (std::fflush(copy_.get()) != 0)
                return fail("cannot copy the script " + pc::printable_path(name_) +
                            " to a temporary file in " + temporary_dir() + ": " +
                            error_text(errno, "a write failed"));
            file_ = std::move(copy_);
        } else {
            file_.reset();  // nothing was read: the script is empty
        }
    }
    errno = 0;
    // The copy was just written through this same stream, and C requires a seek or flush before
    // reading from it.
    if (file_ && std::fseek(file_.get(), 0, SEEK_SET) != 0)
        return fail("cannot read the script " + pc::printable_path(name_) +
                    " again: " + error_text(errno, "it cannot be rewound"));
    return true;
}

}  // namespace headless
