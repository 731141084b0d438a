// WAV files: the header a player needs, the samples little-endian, sizes filled in after
// streaming, and a clear message when the file cannot be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/wav.h"

namespace {

namespace fs = std::filesystem;

// Writes recordings into a temporary directory, reads the bytes back and checks them against the
// WAV layout. The small readers decode little-endian fields and four-letter tags at a byte offset
// and need the bytes to be there, so tests assert the size first. A streamed recording goes
// through open, write and finish, and is read back only after finish.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is made unsigned before the shift: as a promoted int, a value of 80h or more
    // shifted by 24 would not fit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::string tag(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

std::vector<std::uint8_t> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which then fails the size check in
    // expect_header.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The directory name joins the run's seed and the test's name, so tests of one run do not share
// files. TearDown also runs after a failed assertion.
class WavFile : public testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("jox_sound_wav_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

void expect_header(const std::vector<std::uint8_t>& b, std::uint32_t samples) {
    ASSERT_GE(b.size(), pc::kWavHeaderBytes);
    EXPECT_EQ(tag(b, 0), "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes in all: six samples make a file
    // of 56 bytes and a value of 48.
    EXPECT_EQ(u32(b, 4), 36 + 2 * samples);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "fmt ");
    EXPECT_EQ(u32(b, 16), 16u);
    EXPECT_EQ(u16(b, 20), 1);  // PCM
    EXPECT_EQ(u16(b, 22), 1);  // mono
    EXPECT_EQ(u32(b, 24), 48000u);
    EXPECT_EQ(u32(b, 28), 96000u);  // bytes per second
    EXPECT_EQ(u16(b, 32), 2);
    EXPECT_EQ(u16(b, 34), 16);
    EXPECT_EQ(tag(b, 36), "data");
    EXPECT_EQ(u32(b, 40), 2 * samples);
    EXPECT_EQ(b.size(), pc::kWavHeaderBytes + 2 * samples);
}

TEST_F(WavFile, WholeFileAtOnce) {
    const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 0x1234};
    const fs::path p = dir_ / "a.wav";
    EXPECT_TRUE(pc::write_wav(p.string(), samples));
    std::vector<std::uint8_t> b = read_all(p);
    expect_header(b, 6);
    // A failed ASSERT inside expect_header leaves only that helper, so the size is asserted again
    // before bytes up to 55 are read.
    ASSERT_EQ(b.size(), 56u);
    EXPECT_EQ(u16(b, 44), 0);
    EXPECT_EQ(u16(b, 46), 1);
    EXPECT_EQ(u16(b, 48), 0xFFFF);
    EXPECT_EQ(u16(b, 50), 0x7FFF);
    EXPECT_EQ(u16(b, 52), 0x8000);
    // Looks at the single bytes, so the byte order is checked without the help of u16.
    EXPECT_EQ(b[54], 0x34);
    EXPECT_EQ(b[55], 0x12);
}

TEST_F(WavFile, StreamedPiecesGetTheirSizesAtTheEnd) {
    const fs::path p = dir_ / "b.wav";
    pc::WavWriter w;
    ASSERT_TRUE(w.open(p.string()));
    std::vector<std::int16_t> piece(1000, 7);
    for (int i = 0; i < 5; ++i) w.write(piece);
    // An empty piece must add nothing to the count or to the file.
    w.write({});
    EXPECT_EQ(w.samples_written(), 5000u);
    EXPECT_TRUE(w.finish());
    expect_header(read_all(p), 5000);
}

TEST_F(WavFile, EmptyRecordingIsAValidFile) {
    const fs::path p = dir_ / "c.wav";
    EXPECT_TRUE(pc::write_wav(p.string(), {}));
    // With no samples the header stands alone, holding 36 as the RIFF size and 0 as the data size.
    expect_header(read_all(p), 0);
}

TEST_F(WavFile, UnwritablePathsAreNamedNotFatal) {
    // SetUp made only dir_, so the parent directory of this path does not exist.
    const std::string missing = (dir_ / "no such dir" / "x.wav").string();
    std::string error = pc::write_wav(missing, std::vector<std::int16_t>(10, 1)).error();
    EXPECT_NE(error.find(missing), std::string::npos) << error;

    // This path exists but is a directory, a second way for opening to fail; the message must name
    // it too.
    const std::string directory = dir_.string();
    error = pc::write_wav(directory, std::vector<std::int16_t>(10, 1)).error();
    EXPECT_NE(error.find(directory), std::string::npos) << error;

    pc::WavWriter w;
    const pc::Expected<void> opened = w.open(missing);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find(missing), std::string::npos) << opened.error();
    w.write(std::vector<std::int16_t>(10, 1));  // ignored, no crash
    EXPECT_FALSE(w.is_open());
}

}  // namespace
