// Simulated play: a key every 200 ms (letters, digits, Space, Enter, function keys), the
// magic name every three minutes with its sparks and saver, all in virtual time, for one
// hour and for 24 hours. The script is written to a file and read by the run as jox-sim
// reads it. Each session runs in a process of its own and reports how much faster than real
// time it ran, its peak memory, what the run added to the memory it started with, and the
// script file's size: the script grows with the session, the memory should not. With `wav`
// the session's sound is written as a WAV too (to /dev/null, which seeks: the synthesis and
// the writes are all done, the disk is spared), for one hour and for twelve (a WAV holds
// at most about twelve and a half).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/headless/options.h"
#include "host/headless/run.h"

namespace {

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
constexpr std::int64_t kKeyGapMs = 200;           // 5 keys a second
constexpr std::int64_t kFinaleEveryMs = 180'000;  // the magic name every three minutes
constexpr std::int64_t kSparksMs = 10'000;        // no key while the sparks fly

// The session's script, written to `out`: random keys without J (so the name completes only
// where it is meant to), and J, O, X every three minutes, then ten seconds of sparks before
// the keys go on (the first ends the sparks, the next the saver).
bool write_session_script(std::int64_t length_ms, std::FILE* out) {
    const std::vector<std::string> keys = {
        "A", "B", "C", "D", "E", "F", "G",     "H",     "I",  "K",  "L",   "M",
        "N", "O", "P", "Q", "R", "S", "T",     "U",     "V",  "W",  "X",   "Y",
        "Z", "1", "2", "3", "4", "5", "Space", "Enter", "F1", "F5", "Esc", "KP7"};
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);
    const auto key = [out](std::int64_t t, const std::string& name) {
        std::fprintf(out, "%lld key %s\n", static_cast<long long>(t), name.c_str());
    };
    key(6000, "Space");
    std::int64_t next_finale = kFinaleEveryMs;
    for (std::int64_t t = 8000; t < length_ms; t += kKeyGapMs) {
        if (t >= next_finale) {
            key(t, "J");
            key(t + kKeyGapMs, "O");
            key(t + 2 * kKeyGapMs, "X");
            t += 2 * kKeyGapMs + kSparksMs;
            next_finale += kFinaleEveryMs;
            continue;
        }
        key(t, keys[pick(rng)]);
    }
    return std::ferror(out) == 0;
}

// The process's peak resident memory so far, in MB.
double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KB on Linux
}

struct Session {
    double simulated_s = 0;
    double real_s = 0;
    double start_mb = 0;   // peak memory before the run
    double peak_mb = 0;    // peak memory of the whole session
    double script_mb = 0;  // the script file's size
    bool ok = false;
};

// One session in this process; the child of run_in_child.
Session run_session(std::int64_t length_ms, bool wav) {
    Session s;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("bench-session-" + std::to_string(::getpid()) + ".txt"))
                                 .string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return s;
    const bool written = write_session_script(length_ms, out);
    if (std::fclose(out) != 0 || !written) {
        std::remove(path.c_str());
        return s;
    }
    std::error_code error;
    s.script_mb = static_cast<double>(std::filesystem::file_size(path, error)) / (1024.0 * 1024.0);
    headless::Options options;
    options.until_ms = length_ms;
    options.script_path = path;
    if (wav) options.wav_path = "/dev/null";
    headless::RunSetup setup;
    setup.environment = std::vector<std::string>{std::string("JOX=") + JOX_BUILD_DIR};
    s.start_mb = peak_rss_mb();
    const auto started = std::chrono::steady_clock::now();
    const auto result = headless::run(options, std::move(setup));
    s.real_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    s.simulated_s = static_cast<double>(result.end_ns) / 1e9;
    s.ok = result.ending == headless::Ending::until && result.message.empty();
    s.peak_mb = peak_rss_mb();
    std::remove(path.c_str());
    return s;
}

// The session in a child process, so that its peak memory is its own.
Session run_in_child(std::int64_t length_ms, bool wav) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        ::close(fds[0]);
        const Session s = run_session(length_ms, wav);
        const ssize_t wrote = ::write(fds[1], &s, sizeof s);
        ::_exit(wrote == static_cast<ssize_t>(sizeof s) ? 0 : 1);
    }
    ::close(fds[1]);
    Session s;
    const ssize_t got = ::read(fds[0], &s, sizeof s);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (got != static_cast<ssize_t>(sizeof s) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return s;
}

void BM_SimulatedSession(benchmark::State& state) {
    const std::int64_t length_ms = state.range(0) * kHourMs;
    Session s;
    for (auto _ : state) s = run_in_child(length_ms, state.range(1) != 0);
    if (!s.ok) {
        state.SkipWithError("the session ended early or its process failed");
        return;
    }
    state.counters["simulated_s"] = s.simulated_s;
    state.counters["x_real_time"] = s.real_s > 0 ? s.simulated_s / s.real_s : 0;
    state.counters["peak_rss_MB"] = s.peak_mb;
    state.counters["run_MB"] = s.peak_mb - s.start_mb;
    state.counters["script_file_MB"] = s.script_mb;
}

// Hours of play: one, and a whole day; with the WAV, one and twelve.
BENCHMARK(BM_SimulatedSession)
    ->ArgNames({"hours", "wav"})
    ->Args({1, 0})
    ->Args({kDayMs / kHourMs, 0})
    ->Args({1, 1})
    ->Args({12, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
