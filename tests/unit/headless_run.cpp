// Headless runs with small stand-in entries: how a run ends, what reaches the program, and
// which files are written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/headless/run.h"
#include "host/layout/recording.h"
#include "pc/seam.h"
#include "pc/speaker_synth.h"
#include "pc/video.h"
#include "pc/wav.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory for a test's output files, removed afterwards.
class OutDir {
  public:
    // The directory takes the name of the running test, so two tests of this suite do not share
    // one. An OutDir must be made inside a test: outside one current_test_info() gives null.
    OutDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ =
            fs::path(JOX_BUILD_DIR) / "test-output" / (std::string("headless_run_") + info->name());
        // Files left by a run that was cut short would mislead the checks for which files exist,
        // so the directory starts empty.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // The files go with the object, so a test has to read them while its OutDir is still in scope.
    ~OutDir() { fs::remove_all(path_); }
    // Joins the name without creating anything: "no/such/dir/x.png" gives a path whose folder is
    // absent, which the test of command line faults relies on.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so callers check the size before they index into it.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the setup most tests share. A script that does not parse marks the test as failed but
// does not stop it, since EXPECT_TRUE is not fatal and a helper that returns a value cannot use
// ASSERT_TRUE.
headless::RunSetup with_entry(headless::Entry entry, const char* script = nullptr) {
    headless::RunSetup setup;
    setup.entry = std::move(entry);
    if (script != nullptr) {
        auto parsed = headless::parse_script(script);
        EXPECT_TRUE(parsed.ok()) << parsed.error;
        setup.events = std::move(parsed.events);
    }
    // A fixed environment and directory keep the results independent of where the tests are
    // started. The blank in the value shows later that it is not split into words.
    setup.environment = std::vector<std::string>{"FOO=bar baz"};
    setup.cwd = "/";
    return setup;
}

// Each read blocks until a key comes. With no script none does, so a run of this entry needs
// until_ms to end.
[[noreturn]] void wait_for_keys_forever(std::span<const std::string>) {
    for (;;) pc::bios_key_read(0x00);
}

// Leaves through pc::dos::exit, which does not come back; [[noreturn]] holds because of that.
[[noreturn]] void exit_at_once(std::span<const std::string>) {
    pc::dos::exit(5);
}

TEST(HeadlessRun, UntilEndsAWaitingProgramWith124) {
    headless::Options options;
    options.until_ms = 2500;
    const auto result = headless::run(options, with_entry(wait_for_keys_forever));
    EXPECT_EQ(result.exit_code, 124);
    EXPECT_EQ(result.ending, headless::Ending::until);
    // A waiting program is stopped at the limit to the nanosecond: 2500 ms is 2'500'000'000 ns.
    // The busy program in the next test is given some slack instead.
    EXPECT_EQ(result.end_ns, 2'500'000'000);
}

TEST(HeadlessRun, UntilEndsABusyProgram) {
    headless::Options options;
    options.until_ms = 1000;
    const auto result = headless::run(options, with_entry([](std::span<const std::string>) {
                                          // The loop never waits for input, so the limit has to
                                          // take effect while passes are being counted. At 250
                                          // passes to the millisecond, one call is 4 ms of machine
                                          // time.
                                          for (;;) pc::count_passes(1000);
                                      }));
    EXPECT_EQ(result.exit_code, 124);
    EXPECT_GE(result.end_ns, 1'000'000'000);
    // The end may come up to 10 ms late, which leaves room for the call in progress when the limit
    // passes, but it may not come early.
    EXPECT_LT(result.end_ns, 1'010'000'000);
}

TEST(HeadlessRun, TheProgramsExitCodeIsTheResult) {
    // No until_ms is set, so the program's own exit is what ends this run.
    const auto result = headless::run(headless::Options{}, with_entry(exit_at_once));
    EXPECT_EQ(result.exit_code, 5);
    EXPECT_EQ(result.ending, headless::Ending::program_exit);
}

TEST(HeadlessRun, ScriptedKeysReachTheBiosAtTheirTimes) {
    struct Seen {
        std::uint16_t key;
        std::int64_t t_ns;
    };
    std::vector<Seen> seen;
    // Takes exactly four keys, one for each the script sends, and notes the machine's time as each
    // read returns. A fifth read would wait with nothing left to come.
    auto entry = [&seen](std::span<const std::string>) {
        for (int i = 0; i < 4; ++i) {
            const std::uint16_t key = pc::bios_key_read(0x00);
            seen.push_back({key, pc::Machine::current().now_ns()});
        }
        pc::dos::exit(0);
    };
    // 'a', then '!' (LShift + 1), then Up (an E0 key), then Enter from a literal make.
    const auto result =
        headless::run(headless::Options{},
                      with_entry(entry, "0 type a!\n3000 key Up\n4000 make 1C\n4060 break 9C\n"));
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_EQ(seen.size(), 4u);
    // The BIOS gives the scan code in the high byte and the character in the low one: 1E is the A
    // key and 61 is 'a'. Likewise 0221 is the 1 key giving '!', and 1C0D is Enter giving a
    // carriage return.
    EXPECT_EQ(seen[0].key, 0x1E61);
    EXPECT_EQ(seen[1].key, 0x0221);
    // Just the scan code is compared for Up, as an arrow key has no character of its own.
    EXPECT_EQ(seen[2].key >> 8, 0x48);
    EXPECT_EQ(seen[3].key, 0x1C0D);
    // The second typed character comes 1000 ms after the first, and the other two keys at the
    // times their lines give. Each read may return up to 20 ms late but not before its key is due.
    const std::int64_t want_ms[] = {0, 1000, 3000, 4000};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(seen[i].t_ns, want_ms[i] * 1'000'000);
        EXPECT_LT(seen[i].t_ns, want_ms[i] * 1'000'000 + 20'000'000);
    }
}

TEST(HeadlessRun, HoldRepeatsTheKeyUntilItsBreak) {
    int letters = 0;
    auto entry = [&letters](std::span<const std::string>) {
        while ((pc::bios_key_read(0x00) & 0xFF) == 'a') ++letters;
        pc::dos::exit(0);
    };
    // Esc is what ends the loop: its low byte is not 'a'. After the break at 2000 ms the read
    // simply waits until Esc arrives at 5000 ms, so no further letters are counted.
    const auto result =
        headless::run(headless::Options{}, with_entry(entry, "0 hold A 2000\n5000 key Esc\n"));
    EXPECT_EQ(result.exit_code, 0);
    // The make, then repeats from 500 ms at 10.9 a second until the break at 2000 ms.
    EXPECT_GE(letters, 16);
    // From 500 to 2000 ms there are 1500 ms, about 16 intervals at 10.9 a second. With the repeat
    // at 500 ms itself and the first make that comes to 18; the range allows for two fewer.
    EXPECT_LE(letters, 18);
}

TEST(HeadlessRun, ScriptedRepliesAnswerTheKeyboardCommands) {
    std::vector<std::uint8_t> answers;
    auto entry = [&answers](std::span<const std::string>) {
        // With interrupts on, the keyboard's interrupt handler could read port 60 first and the
        // answer would be gone before this loop looks for it.
        pc::disable_interrupts();
        for (int i = 0; i < 4; ++i) {
            pc::outp(0x60, 0xED);
            pc::count_passes(250);  // 1 ms
            // Bit 0 of port 64 says that a byte is waiting. Port 60 is read only then, as it could
            // otherwise give an old byte; 0x00 stands in the list for no answer.
            answers.push_back((pc::inp(0x64) & 0x01) != 0 ? pc::inp(0x60) : 0x00);
        }
        pc::dos::exit(0);
    };
    const auto result =
        headless::run(headless::Options{}, with_entry(entry, "0 reply FE 1\n0 reply none 1\n"));
    EXPECT_EQ(result.exit_code, 0);
    // Each reply line counts its own commands, in the order of the lines, then ack again.
    EXPECT_EQ(answers, (std::vector<std::uint8_t>{0xFE, 0x00, 0xFA, 0xFA}));
}

TEST(HeadlessRun, TheProgramGetsItsWordsEnvironmentAndDirectory) {
    std::vector<std::string> words;
    std::optional<std::string> foo;
    std::string cwd;
    // The captured variables outlive the run, so the program's view can be compared after it has
    // exited. A second run of the same entry overwrites them.
    auto entry = [&](std::span<const std::string> w) {
        words.assign(w.begin(), w.end());
        foo = pc::dos::getenv("FOO");
        cwd = pc::dos::current_directory();
        pc::dos::exit(0);
    };
    headless::Options options;
    options.words = {"VENRA!", "NS", "4", "G-", "L+"};
    headless::run(options, with_entry(entry));
    ASSERT_EQ(words.size(), 6u);
    // This test executable, as the program sees it on drive C:.
    EXPECT_EQ(words[0].rfind("C:\\", 0), 0u) << words[0];
    EXPECT_TRUE(words[0].ends_with("\\test_headless_run")) << words[0];
    // The program's own path is added in front, so five given words arrive as six and the given
    // ones start at index 1. They must come through unchanged, punctuation included.
    EXPECT_EQ(std::vector<std::string>(words.begin() + 1, words.end()), options.words);
    EXPECT_EQ(foo, "bar baz");
    // The host directory "/" set by with_entry appears as the root of drive C:.
    EXPECT_EQ(cwd, "C:\\");

    // A given program path replaces the test executable's as the first word; the path is passed on
    // as written.
    options.program_path = "C:\\TOYS\\JOX.EXE";
    headless::run(options, with_entry(entry));
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0], "C:\\TOYS\\JOX.EXE");
}

TEST(HeadlessRun, DateAndClockSetTheCalendar) {
    std::int64_t calendar = 0;
    pc::dos::Date date{};
    auto entry = [&](std::span<const std::string>) {
        calendar = pc::dos::calendar_time();
        date = pc::dos::get_date();
        pc::dos::exit(0);
    };
    // Going through parse_options tests the two options as text. The time is a leap day, two
    // seconds before midnight, so an error in the day count or a shift by a time zone shows in the
    // results.
    auto parsed = headless::parse_options(
        std::vector<std::string>{"--date", "2024-02-29", "--clock", "23:59:58"});
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    headless::run(parsed.options, with_entry(entry));
    // 2024-02-29 begins at 1709164800, and 23:59:58 adds 86398 seconds, with the clock taken as
    // UTC.
    EXPECT_EQ(calendar, 1709251198);
    EXPECT_EQ(date.year, 2024);
    EXPECT_EQ(date.month, 2);
    EXPECT_EQ(date.day, 29);
}

TEST(HeadlessRun, TraceKeptInMemoryAndFiltered) {
    auto entry = [](std::span<const std::string>) {
        pc::outp(0x61, 0x03);
        (void)pc::inp(0x61);
        pc::dos::exit(0);
    };
    auto setup = with_entry(entry);
    // With keep_trace the trace comes back in result.trace, so no file is needed. The same setup
    // serves both runs below.
    setup.keep_trace = true;
    auto result = headless::run(headless::Options{}, setup);
    // The trace writes numbers in decimal: port 0x61 is 97.
    EXPECT_NE(result.trace.find("\"ev\":\"out\",\"port\":97,\"value\":3"), std::string::npos)
        << result.trace;
    EXPECT_NE(result.trace.find("\"ev\":\"in\""), std::string::npos) << result.trace;

    headless::Options only_in;
    // Naming one kind of event drops the others. The program still does its write to the port;
    // only the trace leaves it out.
    only_in.trace_only = {"in"};
    result = headless::run(only_in, setup);
    EXPECT_EQ(result.trace.find("\"ev\":\"out\""), std::string::npos) << result.trace;
    EXPECT_NE(result.trace.find("\"ev\":\"in\""), std::string::npos) << result.trace;
}

TEST(HeadlessRun, ShotsAreTakenOnlyWithinTheRun) {
    OutDir dir;
    headless::Options options;
    options.until_ms = 3000;
    // The shots lie around the limit of 3000 ms: one due exactly at the limit is still taken, one
    // due a millisecond later is not. Nothing is written for a shot the run does not reach.
    options.shots = {{1000, {dir.file("early.txt"), headless::DisplayFormat::txt}},
                     {3000, {dir.file("at_end.txt"), headless::DisplayFormat::txt}},
                     {3001, {dir.file("late.txt"), headless::DisplayFormat::txt}},
                     {60000, {dir.file("much_later.png"), headless::DisplayFormat::png}}};
    const auto result = headless::run(options, with_entry(wait_for_keys_forever));
    EXPECT_EQ(result.exit_code, 124);
    EXPECT_TRUE(fs::exists(dir.file("early.txt")));
    EXPECT_TRUE(fs::exists(dir.file("at_end.txt")));
    EXPECT_FALSE(fs::exists(dir.file("late.txt")));
    EXPECT_FALSE(fs::exists(dir.file("much_later.png")));
}

TEST(HeadlessRun, NoShotAfterTheProgramEnded) {
    OutDir dir;
    headless::Options options;
    // There is no until_ms here, so this shows that a pending shot does not keep the run going
    // once the program has exited.
    options.shots = {{10000, {dir.file("after.png"), headless::DisplayFormat::png}}};
    const auto result = headless::run(options, with_entry(exit_at_once));
    EXPECT_EQ(result.exit_code, 5);
    EXPECT_FALSE(fs::exists(dir.file("after.png")));
}

TEST(HeadlessRun, ScreenFilesShowTheDisplayAtTheEnd) {
    OutDir dir;
    auto entry = [](std::span<const std::string>) {
        // Writes straight into the cells of page 0 and exits at once, so the screen file has to
        // reflect the memory at the end without any further drawing.
        auto cells = pc::video().cells(0);
        cells[0].ch = 'J';
        cells[1].ch = 0xDB;  // a full block, shown in UTF-8
        pc::dos::exit(0);
    };
    headless::Options options;
    options.screen = headless::DisplayFile{dir.file("end.txt"), headless::DisplayFormat::txt};
    auto result = headless::run(options, with_entry(entry));
    EXPECT_EQ(result.exit_code, 0);
    const std::string text = read_all(dir.file("end.txt"));
    EXPECT_EQ(text, result.screen_text);
    // The block is one byte in the cell but three in UTF-8. The blank after it is the third cell,
    // which the entry leaves alone.
    EXPECT_EQ(text.rfind("J\u2588 ", 0), 0u) << text.substr(0, 20);

    options.screen = headless::DisplayFile{dir.file("end.png"), headless::DisplayFormat::png};
    result = headless::run(options, with_entry(entry));
    const std::string png = read_all(dir.file("end.png"));
    // The checks below read up to byte 23, so a short or missing file has to stop the test here.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // IHDR: width and height, big-endian, at bytes 16 and 20: 80x25 cells of 8x16.
    auto be32 = [&png](std::size_t at) {
        // Plain char may be signed; without the casts a byte of 0x80 or more would spread its sign
        // over the higher bytes.
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 640);
    EXPECT_EQ(be32(20), 400);
}

TEST(HeadlessRun, WavHoldsTheSpeakersSoundForTheWholeRun) {
    OutDir dir;
    auto entry = [](std::span<const std::string>) {
        pc::count_passes(25'000);  // 100 ms of silence
        // Sets timer channel 2 to a square wave whose divisor is sent as two bytes, low then high.
        // The two writes to port 42 must follow in that order.
        pc::outp(0x43, 0xB6);
        pc::outp(0x42, 0xA9);  // 1193180 / 2711 = 440 Hz
        pc::outp(0x42, 0x0A);
        // Bit 0 opens the timer's gate and bit 1 lets its output through to the speaker; the tone
        // needs both.
        pc::outp(0x61, 0x03);
        pc::count_passes(125'000);  // half a second of tone
        pc::outp(0x61, 0x00);
        pc::count_passes(25'000);
        pc::dos::exit(0);
    };
    headless::Options options;
    options.wav_path = dir.file("tone.wav");
    const auto result = headless::run(options, with_entry(entry));
    ASSERT_EQ(result.exit_code, 0) << result.message;
    const std::string wav = read_all(dir.file("tone.wav"));
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    // After the 44 bytes of header each sample takes two bytes, on one channel.
    const std::size_t samples = (wav.size() - 44) / 2;
    // The length follows the machine's time up to the end of the run, silence included: the 700 ms
    // of counted passes make about 33'600 samples at 48'000 a second. A difference of two is
    // allowed for rounding.
    const auto expected = static_cast<std::size_t>(result.end_ns * 48'000 / 1'000'000'000);
    EXPECT_NEAR(static_cast<double>(samples), static_cast<double>(expected), 2.0);
    auto sample = [&wav](std::size_t i) {
        const auto lo = static_cast<unsigned char>(wav[44 + 2 * i]);
        const auto hi = static_cast<unsigned char>(wav[45 + 2 * i]);
        // Samples are stored low byte first; the cast to 16 bits brings back the sign.
        return static_cast<std::int16_t>(lo | (hi << 8));
    };
    // Quiet before the tone, loud inside it.
    int loudest_before = 0, loudest_inside = 0;
    // 4'000 samples are about 83 ms, which stays inside the first 100 ms of silence.
    for (std::size_t i = 0; i < 4'000 && i < samples; ++i)
        loudest_before = std::max(loudest_before, std::abs(int{sample(i)}));
    // Samples 12'000 to 24'000 cover 250 to 500 ms, well inside the tone, which lasts from about
    // 100 to 600 ms. The edges of the tone are left out of both loops.
    for (std::size_t i = 12'000; i < 24'000 && i < samples; ++i)
        loudest_inside = std::max(loudest_inside, std::abs(int{sample(i)}));
    EXPECT_LT(loudest_before, 50);
    EXPECT_GT(loudest_inside, 1000);
}

// The WAV is written a second at a time as the run goes; it is byte for byte the whole
// recording synthesised at once from every change: tones across the seconds' edges, a change
// on a second's edge itself, and a run that ends between two edges.
TEST(HeadlessRun, TheWavWrittenAsTheRunGoesIsTheWholeRecording) {
    OutDir dir;
    auto entry = [](std::span<const std::string>) {
        pc::outp(0x43, 0xB6);
        for (int i = 0; i < 40; ++i) {
            // The divisors run from 600 to 4383, so they always fit the two bytes sent, and each
            // tone is lower than the one before.
            const int divisor = 600 + 97 * i;
            pc::outp(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
            pc::outp(0x42, static_cast<std::uint8_t>(divisor >> 8));
            pc::outp(0x61, 0x03);
            pc::count_passes(20'000 + 3'000 * i);  // 80 ms and up
            // Every third tone ends with bit 1 still set and the gate closed, the others with both
            // bits clear, so the recording holds both ways of stopping a tone.
            pc::outp(0x61, i % 3 == 0 ? 0x02 : 0x00);
            pc::count_passes(5'000);
        }
        // Up to the next whole second, then a click on its edge.
        const std::int64_t now = pc::Machine::current().now_ns();
        // Dividing and adding one gives the next edge even when the time is already on one: 13.4 s
        // and 13.0 s both go to 14 s.
        pc::Machine::current().advance_to((now / 1'000'000'000 + 1) * 1'000'000'000);
        pc::outp(0x61, 0x02);
        pc::count_passes(2'500);
        pc::outp(0x61, 0x00);
        // Another 360 ms carry the end away from the edge, so the last piece of the WAV is shorter
        // than a second.
        pc::count_passes(90'000);
        pc::dos::exit(0);
    };
    headless::Options options;
    options.wav_path = dir.file("tones.wav");
    auto setup = with_entry(entry);
    // Besides the WAV, the run has to hand back each speaker change in result.speaker_events, from
    // which the expected file is built.
    setup.keep_sound = true;
    const auto result = headless::run(options, std::move(setup));
    ASSERT_EQ(result.exit_code, 0) << result.message;
    // These two checks guard the premise of the test: the run must cross several edges and end
    // between two, or the comparison would prove less than it claims.
    ASSERT_GT(result.end_ns, 3'000'000'000);
    ASSERT_NE(result.end_ns % 1'000'000'000, 0);

    const std::vector<std::int16_t> whole = pc::synthesize(result.speaker_events, 0, result.end_ns);
    std::string wanted;
    for (const std::uint8_t b : pc::wav_header(static_cast<std::uint32_t>(whole.size())))
        wanted += static_cast<char>(b);
    for (const std::int16_t v : whole) {
        // Going through uint16_t makes the shift work on the bit pattern, so negative samples
        // split into the right two bytes, low byte first.
        wanted += static_cast<char>(static_cast<std::uint16_t>(v) & 0xFF);
        wanted += static_cast<char>(static_cast<std::uint16_t>(v) >> 8);
    }
    const std::string wav = read_all(dir.file("tones.wav"));
    ASSERT_EQ(wav.size(), wanted.size());
    // EXPECT_EQ would print both strings on a failure, and they are over a megabyte each.
    EXPECT_TRUE(wav == wanted);
}

// The speaker's changes wait in the machine only for a host that takes them: without a WAV
// (or kept sound) none piles up however long the run clicks.
TEST(HeadlessRun, SpeakerChangesPileUpOnlyWhenSoundIsKept) {
    OutDir dir;
    // Ten passes are 40 microseconds, so 20'000 clicks count 800 ms. That stays below the second
    // after which a WAV is written on; a longer loop could find some changes already taken.
    constexpr int kClicks = 20'000;
    const struct {
        const char* what;
        bool wav;
        bool keep_sound;
        std::size_t pending;
    } cases[] = {
        {"no sound asked", false, false, 0},
        {"a WAV", true, false, 2 * kClicks},
        {"sound kept", false, true, 2 * kClicks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t pending = 0;
        auto entry = [&pending](std::span<const std::string>) {
            for (int i = 0; i < kClicks; ++i) {
                pc::outp(0x61, 0x02);
                pc::outp(0x61, 0x00);
                pc::count_passes(10);
            }
            // Has to be read inside the program, while the machine still runs and before the end
            // of the run uses up what is waiting. Each click makes two changes, on and off, hence
            // 2 * kClicks.
            pending = pc::Machine::current().take_speaker_events().size();
            pc::dos::exit(0);
        };
        headless::Options options;
        if (c.wav) options.wav_path = dir.file("clicks.wav");
        auto setup = with_entry(entry);
        setup.keep_sound = c.keep_sound;
        const auto result = headless::run(options, std::move(setup));
        ASSERT_EQ(result.exit_code, 0) << result.message;
        EXPECT_EQ(pending, c.pending);
    }
}

TEST(HeadlessRun, FaultsOfTheCommandLineStopTheRunBeforeItStarts) {
    OutDir dir;
    bool ran = false;
    auto entry = [&ran](std::span<const std::string>) {
        ran = true;
        pc::dos::exit(0);
    };
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // run reads it.
    std::ofstream(dir.file("bad.txt")) << "0 key A\n10 key Nope\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--script", dir.file("missing.txt")}, "cannot read the script"},
        {{"--script", dir.file("bad.txt")}, "line 2: unknown key name \"Nope\""},
        {{"--screen", dir.file("no/such/dir/x.png")}, "cannot write"},
        {{"--shot", "100:" + dir.file("no/such/dir/x.txt")}, "cannot write"},
        {{"--wav", dir.file("no/such/dir/x.wav")}, "cannot write"},
        {{"--trace", dir.file("no/such/dir/x.jsonl")}, "cannot write"},
        // The WAV's sizes are written at its end: a pipe cannot take one, nor can 32-bit
        // sizes hold more than about 44,739 seconds.
        {{"--wav", dir.file("pipe")}, "is a pipe"},
        {{"--until", "44738243", "--wav", dir.file("long.wav")}, "cannot fit a WAV file"},
    };
    // Nothing reads the pipe, so a blocking open for writing would hang the test; the run has to
    // refuse it without one.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args.back());
        const auto parsed = headless::parse_options(args);
        // The options themselves are well formed. The faults lie in what they point to, so it is
        // run that must report them, with exit code 2.
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        headless::RunSetup setup;
        setup.entry = entry;
        const auto result = headless::run(parsed.options, setup);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.ending, headless::Ending::usage);
        EXPECT_NE(result.message.find(message), std::string::npos) << result.message;
        // The entry shares this flag across the cases, so a single call in any of them would show
        // here.
        EXPECT_FALSE(ran);
    }
}

TEST(HeadlessRun, ScriptFromStandardInput) {
    std::uint16_t key = 0;
    auto entry = [&key](std::span<const std::string>) {
        key = pc::bios_key_read(0x00);
        pc::dos::exit(0);
    };
    headless::Options options;
    // "-" stands for standard input, which stdin_text supplies here, so the test does not touch
    // its own process's input.
    options.script_path = "-";
    headless::RunSetup setup;
    setup.entry = entry;
    setup.stdin_text = "100 key Z\n";
    const auto result = headless::run(options, setup);
    EXPECT_EQ(result.exit_code, 0);
    // Scan code 2C with 'z', not 'Z': a key name says which key is pressed and adds no Shift.
    EXPECT_EQ(key, 0x2C7A);
}

// A recording written by the desktop's recorder gives the run it records: the start, the
// words (a '#' and a blank in them too) and the key input, byte for byte.
TEST(HeadlessRun, ARecordingReplaysItsStartWordsAndKeys) {
    OutDir out;
    const std::string path = out.file("run.jox-sim");
    layout::Recording recording;
    ASSERT_TRUE(recording.open(path, {{"A#B C", "NS"}, {}, 1709251198, 0x60, "vga"}));
    const std::uint8_t up[] = {0xE0, 0x48};
    const std::uint8_t up_break[] = {0xE0, 0xC8};
    // The recorder is given nanoseconds while a script counts milliseconds, so 1999.6 ms has to be
    // rounded to the nearest one and not cut off to 1999.
    recording.key_input(1'999'600'000, pc::KeyInput::press, up);  // at 2000 ms
    recording.key_input(2'100'000'000, pc::KeyInput::release, up_break);
    // The recording has to be finished before a run reads the file.
    ASSERT_TRUE(recording.finish(3'000'000'000));

    std::vector<std::string> words;
    std::int64_t calendar = 0;
    std::uint8_t flags = 0;
    std::vector<std::uint16_t> keys;
    auto entry = [&](std::span<const std::string> w) {
        // The first word is the program's own path, which is not part of the recording.
        words.assign(w.begin() + 1, w.end());
        calendar = pc::dos::calendar_time();
        // Offset 17 in the BIOS data holds the keyboard's flags. Its upper four bits are the
        // toggles, which is why the check masks with 0xF0: 0x60 is Num Lock and Caps Lock on.
        flags = pc::peek(0x17);
        keys.push_back(pc::bios_key_read(0x10));
        pc::dos::exit(0);
    };
    headless::Options options;
    options.script_path = path;
    auto result = headless::run(options, with_entry(entry));
    EXPECT_EQ(result.exit_code, 0) << result.message;
    EXPECT_EQ(words, (std::vector<std::string>{"A#B C", "NS"}));
    EXPECT_EQ(calendar, 1709251198);
    EXPECT_EQ(flags & 0xF0, 0x60);
    // This check has to come before the next run, since the entry appends to keys and does not
    // clear it.
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{0x48E0}));  // Up, as the enhanced read gives it

    // What the command line names wins; a value the script gets wrong stops the run.
    auto given = headless::parse_options(
        std::vector<std::string>{"--script", path, "--date", "2026-01-01", "--", "JOX"});
    ASSERT_TRUE(given.ok()) << given.error;
    result = headless::run(given.options, with_entry(entry));
    // Words on the command line replace all those of the recording; the two lists are not joined.
    EXPECT_EQ(words, (std::vector<std::string>{"JOX"}));
    // Each option is overridden by itself: the date is the given one, midnight of 2026-01-01 being
    // 1767225600, while the clock of 23:59:58 still comes from the recording.
    EXPECT_EQ(calendar, 1767225600 + 23 * 3600 + 59 * 60 + 58);

    // 1FF is more than the one byte of flags can hold. The script's lines are otherwise in order,
    // so the message must blame the option.
    std::ofstream(out.file("bad.jox-sim")) << "0 option lock-flags 1FF\n0 key A\n";
    options.script_path = out.file("bad.jox-sim");
    result = headless::run(options, with_entry(entry));
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.message.find("the script's option --lock-flags"), std::string::npos)
        << result.message;

    // A layout the system does not know is the script's fault when the script named it.
    std::ofstream(out.file("layout.jox-sim")) << "0 option layout zz-none\n0 key A\n";
    // This value has the right form and fails only when the layout is looked up, yet the message
    // must still point to the script.
    options.script_path = out.file("layout.jox-sim");
    result = headless::run(options, with_entry(entry));
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_TRUE(result.message.starts_with("script ") &&
                result.message.find("the script's option --layout: ") != std::string::npos)
        << result.message;
}

}  // namespace
