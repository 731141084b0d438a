// WAV files: 16-bit PCM, one channel (the speaker's sound at kSynthRate_hz).
//
// WavWriter streams samples to a file and fills in the header's sizes when it finishes,
// so a long recording never has to sit in memory. Errors come back as a message naming
// the file and the fault; nothing throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "pc/expected.h"
#include "pc/speaker_synth.h"

namespace pc {

inline constexpr std::size_t kWavHeaderBytes = 44;

// The 44-byte header of a mono 16-bit PCM file holding `sample_count` samples.
std::vector<std::uint8_t> wav_header(std::uint32_t sample_count, int rate_hz = kSynthRate_hz);

class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Create (or replace) the file; a failure names the file and the fault.
    Expected<void> open(const std::string& path, int rate_hz = kSynthRate_hz);
    // Append samples. A fault is kept and reported by finish().
    void write(std::span<const std::int16_t> samples);
    // Fill in the sizes and close; a failure gives the first fault.
    Expected<void> finish();

    bool is_open() const { return file_ != nullptr; }
    std::uint32_t samples_written() const { return samples_; }

  private:
    Expected<void> outcome() const;

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string error_;
    int rate_hz_ = kSynthRate_hz;
    std::uint32_t samples_ = 0;
};

// A whole file at once.
Expected<void> write_wav(const std::string& path, std::span<const std::int16_t> samples,
                         int rate_hz = kSynthRate_hz);

}  // namespace pc
