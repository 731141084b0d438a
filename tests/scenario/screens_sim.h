// Running jox-sim from a test: a script in, the exit status, the trace and PNG shots out.
//
// The harness is the built jox-sim binary next to the fonts; its command line, script and
// trace are the stable contract the scenario tests are written against.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/trace_reader.h"

extern char** environ;

namespace screens_sim {

using trace_reader::Event;

struct Run {
    int status = -1;  // jox-sim's exit status
    std::vector<Event> trace;
    std::string errors;         // jox-sim's standard error
    std::filesystem::path dir;  // where the shots were written

    std::vector<Event> of(std::string_view ev) const {
        std::vector<Event> out;
        for (const Event& e : trace) {
            if (e.ev == ev) out.push_back(e);
        }
        return out;
    }
    // Font text drawn with exactly this text.
    std::vector<Event> texts(std::string_view s) const {
        std::vector<Event> out;
        for (const Event& e : trace) {
            if (e.ev == "fonttext" && e.str("s") == s) out.push_back(e);
        }
        return out;
    }
    std::filesystem::path file(std::string_view name) const { return dir / name; }

    // Virtual time (ms) at which the program installed its keyboard hook, or -1.
    double hook_installed_ms() const {
        for (const Event& e : trace) {
            if (e.ev == "vector" && e.str("owner") == "program") return e.t_ms();
        }
        return -1;
    }
    // Every event of this kind from time from_ms on (and before to_ms).
    std::vector<Event> between(std::string_view ev, double from_ms, double to_ms = 1e18) const {
        std::vector<Event> out;
        for (const Event& e : trace) {
            if (e.ev == ev && e.t_ms() >= from_ms && e.t_ms() < to_ms) out.push_back(e);
        }
        return out;
    }
    // Port writes to this port, from time from_ms on.
    std::vector<Event> port_writes(int port, double from_ms = 0) const {
        std::vector<Event> out;
        for (const Event& e : trace) {
            if (e.ev == "out" && e.t_ms() >= from_ms && e.num("port") == port) out.push_back(e);
        }
        return out;
    }
};

inline std::filesystem::path build_dir() {
    return JOX_BUILD_DIR;
}

// A fresh directory for one test's files.
inline std::filesystem::path test_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    const auto dir = std::filesystem::path(::testing::TempDir()) / "jox_screens" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

enum class Fonts {
    found,    // JOX names the build tree, where the fonts are
    missing,  // nowhere to be found: JOX unset, PATH and the current directory empty
};

// Runs jox-sim with the script and options (the program's words after "--"); the trace is
// always written. "{dir}" in an option stands for the run's own directory.
inline Run run_sim(const std::string& script, std::vector<std::string> options,
                   std::vector<std::string> words = {}, Fonts fonts = Fonts::found) {
    Run run;
    run.dir = test_dir();
    if (fonts == Fonts::found && !std::filesystem::exists(build_dir() / "ROMAN.FON")) {
        ADD_FAILURE() << "the fonts are not built next to jox-sim";
    }
    const auto script_path = run.dir / "script.txt";
    const auto trace_path = run.dir / "trace.jsonl";
    const auto error_path = run.dir / "stderr.txt";
    std::ofstream(script_path) << script;

    std::vector<std::string> args = {(build_dir() / "jox-sim").string(), "--script",
                                     script_path.string(), "--trace", trace_path.string()};
    for (auto& o : options) {
        // "{dir}" in an option names this run's directory (shots, screen files).
        for (auto at = o.find("{dir}"); at != std::string::npos; at = o.find("{dir}")) {
            o.replace(at, 5, run.dir.string());
        }
        args.push_back(o);
    }
    args.push_back("--");
    for (auto& w : words) args.push_back(w);

    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (entry.substr(0, 4) == "JOX=") continue;
        if (fonts == Fonts::missing && entry.substr(0, 5) == "PATH=") continue;
        env_text.emplace_back(entry);
    }
    if (fonts == Fonts::found) {
        env_text.push_back("JOX=" + build_dir().string());
    } else {
        env_text.push_back("PATH=" + run.dir.string());
    }
    const std::string cwd = run.dir.string();

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 2);
            close(fd);
        }
        if (fonts == Fonts::missing && chdir(cwd.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);

    std::ifstream errors(error_path);
    std::stringstream buffer;
    buffer << errors.rdbuf();
    run.errors = buffer.str();

    std::ifstream trace(trace_path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(trace, line);) lines.push_back(std::move(line));
    run.trace = trace_reader::events(lines);
    return run;
}

// A PNG shot as RGB pixels.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    struct Rgb {
        int r, g, b;
        bool operator==(const Rgb&) const = default;
    };
    Rgb at(int x, int y) const {
        const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)) *
                       3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

inline std::optional<Picture> read_png(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Picture p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    return p;
}

}  // namespace screens_sim
