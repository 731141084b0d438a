// How often the way out works the first time, pressed with a person's rhythm.
//
//   exit_rhythm --seed N [--runs COUNT] [--script TRIAL]
//
// Each trial is one jox-sim run: the title's key, a stretch of typing (letters and grey
// keys), then Ctrl held down, Scroll Lock pressed three times and Ctrl let go, with the
// timing drawn at random (seeded: trial i uses seed N + i). When the program has not ended
// a second or two after Ctrl is let go, the person tries again, twice more. The count that
// matters is how many trials end at the third press. --script TRIAL prints that trial's
// script (for jox-sim --script) instead of running anything.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/run.h"
#include "host/headless/script.h"

namespace {

constexpr std::uint8_t kCtrl = 0x1D;
constexpr std::uint8_t kScrollLock = 0x46;
constexpr std::uint8_t kBreakBit = 0x80;
constexpr int kAttempts = 3;

// Set-1 make codes the typing stretch draws from: letters, and keys that click.
constexpr std::uint8_t kLetters[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                     0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                     0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
constexpr std::uint8_t kGreyKeys[] = {0x01, 0x0E, 0x0F, 0x1C, 0x2A, 0x36, 0x37, 0x38,
                                      0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41,
                                      0x42, 0x43, 0x44, 0x45, 0x4A, 0x4E};

struct Trial {
    std::string script;
    std::vector<std::int64_t> scroll_makes_ms;  // every Scroll Lock press, in order
    std::int64_t end_ms = 0;                    // the last event
};

class Rhythm {
  public:
    explicit Rhythm(std::uint64_t seed) : rng_(seed) {}

    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
    }
    // How long a key stays down: 50-150 ms, one press in twenty a tap under 20 ms.
    std::int64_t hold() { return between(0, 99) < 5 ? between(2, 19) : between(50, 150); }
    template <std::size_t N>
    std::uint8_t pick(const std::uint8_t (&codes)[N]) {
        return codes[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(N) - 1))];
    }

  private:
    std::mt19937_64 rng_;
};

// Script lines gathered in any order and written in time order (same times keep theirs).
class ScriptText {
  public:
    void line(std::int64_t t_ms, const char* action, std::uint8_t byte) {
        char text[48];
        std::snprintf(text, sizeof text, "%lld %s %02X\n", static_cast<long long>(t_ms), action,
                      byte);
        lines_.push_back({t_ms, text});
    }
    void press(std::int64_t t_ms, std::int64_t hold_ms, std::uint8_t make) {
        line(t_ms, "make", make);
        line(t_ms + hold_ms, "break", static_cast<std::uint8_t>(make | kBreakBit));
    }
    std::string take() {
        std::stable_sort(lines_.begin(), lines_.end(),
                         [](const Line& a, const Line& b) { return a.t_ms < b.t_ms; });
        std::string text;
        for (const Line& l : lines_) text += l.text;
        lines_.clear();
        return text;
    }

  private:
    struct Line {
        std::int64_t t_ms;
        std::string text;
    };
    std::vector<Line> lines_;
};

Trial make_trial(std::uint64_t seed) {
    Rhythm r(seed);
    ScriptText s;
    Trial trial;
    // The title screen takes the first key.
    s.press(6000, 60, 0x39);
    std::int64_t t = 8000;
    const std::int64_t typed = r.between(3, 30);
    for (std::int64_t i = 0; i < typed; ++i) {
        s.press(t, r.hold(), r.between(0, 2) == 0 ? r.pick(kGreyKeys) : r.pick(kLetters));
        t += r.between(120, 900);
    }
    t += r.between(0, 1400);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        s.line(t, "make", kCtrl);
        std::int64_t press_ms = t + r.between(150, 900);
        std::int64_t release_ms = 0;
        for (int i = 0; i < 3; ++i) {
            if (i > 0) press_ms += r.between(200, 600);
            const std::int64_t held = r.hold();
            s.press(press_ms, held, kScrollLock);
            trial.scroll_makes_ms.push_back(press_ms);
            release_ms = press_ms + held;
        }
        const std::int64_t ctrl_up = release_ms + r.between(150, 1200);
        s.line(ctrl_up, "break", static_cast<std::uint8_t>(kCtrl | kBreakBit));
        t = ctrl_up + r.between(1000, 2000);  // nothing happened: once more
    }
    trial.end_ms = t;
    trial.script = s.take();
    return trial;
}

bool read_number(std::string_view text, std::uint64_t& out) {
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    out = value;
    return true;
}

int usage(const char* why) {
    std::fprintf(stderr,
                 "exit_rhythm: %s\nusage: exit_rhythm --seed N [--runs COUNT] [--script TRIAL]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t seed = 0;
    std::uint64_t runs = 1000;
    std::uint64_t show = 0;
    bool have_seed = false;
    bool show_script = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) return usage("an option without its value");
        const std::string_view value = argv[++i];
        std::uint64_t number = 0;
        if (!read_number(value, number)) return usage("a value that is not a whole number");
        if (name == "--seed") {
            seed = number;
            have_seed = true;
        } else if (name == "--runs" && number > 0 && number <= 1'000'000) {
            runs = number;
        } else if (name == "--script") {
            show = number;
            show_script = true;
        } else {
            return usage("an unknown option or a count out of range");
        }
    }
    if (!have_seed) return usage("the seed is missing");
    if (show_script) {
        std::fputs(make_trial(seed + show).script.c_str(), stdout);
        return 0;
    }

    std::map<int, std::uint64_t> ended_at;  // presses made by the end; 0: never ended
    std::vector<std::uint64_t> failed;
    std::int64_t slowest_ms = 0;  // from the third press to the end, when that ended it
    std::int64_t simulated_ms = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < runs; ++i) {
        const Trial trial = make_trial(seed + i);
        const headless::ScriptParse parsed = headless::parse_script(trial.script);
        if (!parsed.ok()) {
            std::fprintf(stderr, "exit_rhythm: trial %llu: %s\n",
                         static_cast<unsigned long long>(i), parsed.error.c_str());
            return 1;
        }
        headless::Options options;
        options.until_ms = trial.end_ms + 3000;
        options.second = static_cast<int>((seed + i) % 60);  // a different random sequence
        headless::RunSetup setup;
        setup.events = parsed.events;
        setup.environment = std::vector<std::string>{std::string("JOX=") + JOX_BUILD_DIR};
        setup.cwd = JOX_BUILD_DIR;
        const headless::Result result = headless::run(options, std::move(setup));
        const std::int64_t end_ms = result.end_ns / 1'000'000;
        simulated_ms += end_ms;
        int presses = 0;
        if (result.ending == headless::Ending::program_exit && result.exit_code == 0) {
            for (const std::int64_t make_ms : trial.scroll_makes_ms) {
                if (make_ms * 1'000'000 <= result.end_ns) ++presses;
            }
        } else if (result.ending != headless::Ending::until) {
            std::fprintf(stderr, "exit_rhythm: trial %llu ended with code %d: %s\n",
                         static_cast<unsigned long long>(i), result.exit_code,
                         result.message.c_str());
            return 1;
        }
        ++ended_at[presses];
        if (presses == 3) {
            slowest_ms = std::max(slowest_ms, end_ms - trial.scroll_makes_ms[2]);
        } else {
            failed.push_back(i);
        }
    }
    const double real_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("exit_rhythm: seed %llu, %llu trials\n", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(runs));
    std::printf("ended at the third press: %llu\n", static_cast<unsigned long long>(ended_at[3]));
    for (const auto& [presses, count] : ended_at) {
        if (presses == 3) continue;
        if (presses == 0) {
            std::printf("never ended (%d tries of three): %llu\n", kAttempts,
                        static_cast<unsigned long long>(count));
        } else {
            std::printf("ended at press %d: %llu\n", presses,
                        static_cast<unsigned long long>(count));
        }
    }
    std::printf("slowest end after the third press: %lld ms\n", static_cast<long long>(slowest_ms));
    if (!failed.empty()) {
        std::printf("trials not ended at the third press (--script TRIAL prints one):");
        for (std::size_t k = 0; k < failed.size() && k < 20; ++k) {
            std::printf(" %llu", static_cast<unsigned long long>(failed[k]));
        }
        std::printf(failed.size() > 20 ? " ...\n" : "\n");
    }
    std::printf("real %.1f s, simulated %.0f s, ratio %.0f\n", real_s,
                static_cast<double>(simulated_ms) / 1000.0,
                static_cast<double>(simulated_ms) / 1000.0 / real_s);
    return 0;
}
