// The run as a jox-sim script.
#include "host/layout/recording.h"

#include <cerrno>
#include <cstring>

namespace layout {
namespace {

// Writes a run to a text file as it happens, with the text helpers that the script format needs.
// open() creates the file and puts the starting options and words at time 0, key_input() appends
// lines in call order, and finish() adds the closing comment. The open file handle is the state
// they share: without it key_input() and finish() do nothing. Failed writes go unreported until
// finish(), so its result tells whether the recording is complete.
constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::int64_t kDay_s = 86400;
constexpr std::size_t kMostBytes = 6;  // what one script line of bytes takes

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string two_digits(std::int64_t n) {
    return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// Rounds toward minus infinity, where C++ division rounds toward zero: -1 / 86400 is 0 with
// remainder -1 and unlike signs, which gives -1, the day before 1970.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

std::string error_text() {
    return errno != 0 ? std::strerror(errno) : "a write failed";
}

}  // namespace

std::string escape_word(std::string_view word) {
    std::string out;
    for (char c : word) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '#' || c == '%') {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescape_word(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%41" becomes 'A', while a final "%4" stays as it
        // is.
        const int high = text[i] == '%' && i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
        const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string calendar_date(std::int64_t calendar_s) {
    // Days since 1970 to the civil date, counting years from March.
    const std::int64_t z = floor_div(calendar_s, kDay_s) + 719468;
    // An era is 400 years, or 146097 days. Second 0 gives z 719468, era 4, doe 135080, yoe 369,
    // doy 306 and mp 10, hence 1970-01-01.
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return std::to_string(year) + "-" + two_digits(month) + "-" + two_digits(day);
}

std::string calendar_clock(std::int64_t calendar_s) {
    // Stays within 0 to 86399 for negative times too: -1 gives 23:59:59.
    const std::int64_t s = calendar_s - floor_div(calendar_s, kDay_s) * kDay_s;
    return two_digits(s / 3600) + ":" + two_digits(s / 60 % 60) + ":" + two_digits(s % 60);
}

pc::Expected<void> Recording::open(const std::string& path, const RecordStart& start) {
    path_ = path;
    errno = 0;
    file_.reset(std::fopen(path.c_str(), "w"));
    if (!file_) return pc::Failure{"cannot write the recording " + path + ": " + error_text()};
    std::string head = "# JOX recorded by jox: replay with  jox-sim --script FILE\n";
    head += "0 option layout " + start.layout.text() + "\n";
    head += "0 option date " + calendar_date(start.calendar_s) + "\n";
    head += "0 option clock " + calendar_clock(start.calendar_s) + "\n";
    head += "0 option lock-flags ";
    head += kHex[start.lock_flags >> 4];
    head += kHex[start.lock_flags & 0x0F];
    head += "\n0 option adapter " + start.adapter + "\n";
    for (const std::string& w : start.words) head += "0 word " + escape_word(w) + "\n";
    std::fputs(head.c_str(), file_.get());
    return {};
}

void Recording::key_input(std::int64_t t_ns, pc::KeyInput kind,
                          std::span<const std::uint8_t> bytes) {
    if (!file_) return;
    // Rounds to the nearest millisecond: 1'499'999 ns gives 1, 1'500'000 ns gives 2.
    const std::int64_t t_ms = (t_ns + 500'000) / 1'000'000;
    const char* action = kind == pc::KeyInput::press     ? "make"
                         : kind == pc::KeyInput::release ? "break"
                                                         : "byte";
    while (!bytes.empty()) {
        // Longer input is split over lines with the same time and action: 14 bytes give 6, 6 and
        // 2.
        const auto part = bytes.first(std::min(bytes.size(), kMostBytes));
        std::string line = std::to_string(t_ms) + " " + action;
        for (std::uint8_t b : part) {
            line += ' ';
            line += kHex[b >> 4];
            line += kHex[b & 0x0F];
        }
        line += '\n';
        std::fputs(line.c_str(), file_.get());
        bytes = bytes.subspan(part.size());
    }
}

pc::Expected<void> Recording::finish(std::int64_t end_ns) {
    if (!file_) return {};
    std::fprintf(file_.get(), "# the run ended at %lld ms\n",
                 static_cast<long long>((end_ns + 500'000) / 1'000'000));
    errno = 0;
    // Read before the close, as the stream is gone afterwards; the error flag also holds failures
    // of earlier writes.
    const bool written = std::ferror(file_.get()) == 0;
    // fclose flushes what is still buffered, so it can fail by itself. release() gives up
    // ownership, so that FileCloser does not close the file again.
    const bool closed = std::fclose(file_.release()) == 0;
    if (!written || !closed)
        return pc::Failure{"cannot write the recording " + path_ + ": " + error_text()};
    return {};
}

}  // namespace layout
