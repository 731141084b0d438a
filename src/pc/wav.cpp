/*
 * Writes 16-bit mono PCM samples to a WAV file as they arrive, without knowing their number
 * beforehand. Opening writes a header with zero sizes, each write appends samples and counts them,
 * and finishing goes back to replace the header with the real sizes before closing. The first
 * error is kept in error_, stops further writes and is reported by the finish. write_wav() runs
 * the whole sequence for samples already in memory.
 */
#include "pc/wav.h"

#include <cerrno>
#include <cstring>

#include "pc/le_bytes.h"
#include "pc/printable.h"

namespace pc {

namespace {

// The data chunk's size field is 32 bits and counts bytes, after a 36-byte header part.
constexpr std::uint32_t kMaxSamples = (0xFFFF'FFFFu - 36u) / 2u;

// The array type admits only four-character literals; the terminating zero is not written.
void put_tag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    out.insert(out.end(), tag, tag + 4);
}

// Call it straight after the failed operation, while errno still holds the reason.
std::string fault(const std::string& path, const char* what) {
    return printable_path(path) + ": " + what + ": " + std::strerror(errno);
}

}  // namespace

std::vector<std::uint8_t> wav_header(std::uint32_t sample_count, int rate_hz) {
    constexpr std::uint32_t kChannels = 1;
    constexpr std::uint32_t kBits = 16;
    const auto rate = static_cast<std::uint32_t>(rate_hz);
    // Fits 32 bits, along with the 36 added below, as long as the count stays within kMaxSamples.
    const std::uint32_t data_bytes = sample_count * 2u;
    std::vector<std::uint8_t> h;
    h.reserve(kWavHeaderBytes);
    put_tag(h, "RIFF");
    append_le32(h, 36u + data_bytes);
    put_tag(h, "WAVE");
    put_tag(h, "fmt ");
    append_le32(h, 16);  // fmt chunk size
    append_le16(h, 1);   // PCM
    append_le16(h, kChannels);
    append_le32(h, rate);
    append_le32(h, rate * kChannels * kBits / 8);  // bytes per second
    append_le16(h, kChannels * kBits / 8);         // block align
    append_le16(h, kBits);
    put_tag(h, "data");
    append_le32(h, data_bytes);
    return h;
}

WavWriter::~WavWriter() {
    if (file_ != nullptr) (void)finish();
}

Expected<void> WavWriter::outcome() const {
    if (error_.empty()) return {};
    return Failure{error_};
}

Expected<void> WavWriter::open(const std::string& path, int rate_hz) {
    // Must precede the resets below, because finishing the earlier file still needs its path,
    // count and rate.
    if (file_ != nullptr) (void)finish();
    path_ = path;
    error_.clear();
    samples_ = 0;
    rate_hz_ = rate_hz;
    if (rate_hz <= 0) return Failure{printable_path(path) + ": sample rate must be positive"};
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return Failure{fault(path, "cannot create")};
    std::vector<std::uint8_t> header = wav_header(0, rate_hz_);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        error_ = fault(path_, "cannot write");
    }
    return outcome();
}

void WavWriter::write(std::span<const std::int16_t> samples) {
    if (file_ == nullptr || !error_.empty() || samples.empty()) return;
    // Written as a subtraction so it cannot overflow; samples_ never exceeds kMaxSamples. The part
    // that fits is still written.
    if (samples.size() > kMaxSamples - samples_) {
        error_ =
            printable_path(path_) + ": recording too long for a WAV file; the rest was left out";
        samples = samples.first(kMaxSamples - samples_);
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (std::int16_t s : samples) append_le16(bytes, static_cast<std::uint16_t>(s));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        if (error_.empty()) error_ = fault(path_, "cannot write");
        return;
    }
    // Reached only after a full write, so the header never counts samples from a failed one.
    samples_ += static_cast<std::uint32_t>(samples.size());
}

Expected<void> WavWriter::finish() {
    if (file_ == nullptr) return outcome();
    std::vector<std::uint8_t> header = wav_header(samples_, rate_hz_);
    // The new header has the same length as the first, so it leaves the samples untouched. This
    // runs after an earlier error too, keeping what was recorded readable.
    if (std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        if (error_.empty()) error_ = fault(path_, "cannot write");
    }
    // Closing flushes buffered data, so a full disk may only show up here.
    if (std::fclose(file_) != 0 && error_.empty()) error_ = fault(path_, "cannot close");
    // Lets a second finish, or the destructor, skip the closed file.
    file_ = nullptr;
    return outcome();
}

Expected<void> write_wav(const std::string& path, std::span<const std::int16_t> samples,
                         int rate_hz) {
    WavWriter w;
    if (Expected<void> opened = w.open(path, rate_hz); !opened) {
        (void)w.finish();
        return opened;
    }
    w.write(samples);
    return w.finish();
}

}  // namespace pc
