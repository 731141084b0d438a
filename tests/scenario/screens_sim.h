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
#include <variant>
#include <vector>

extern char** environ;

namespace screens_sim {

// One value of a trace object: integer, boolean, text or null.
using Value = std::variant<std::monostate, std::int64_t, bool, std::string>;

struct Event {
    std::int64_t t_us = 0;
    std::string ev;
    std::map<std::string, Value, std::less<>> fields;

    std::int64_t num(std::string_view name) const {
        const auto it = fields.find(name);
        if (it == fields.end() || !std::holds_alternative<std::int64_t>(it->second)) {
            ADD_FAILURE() << "trace event " << ev << " at " << t_us << " has no number " << name;
            return -1;
        }
        return std::get<std::int64_t>(it->second);
    }
    bool flag(std::string_view name) const {
        const auto it = fields.find(name);
        if (it == fields.end() || !std::holds_alternative<bool>(it->second)) {
            ADD_FAILURE() << "trace event " << ev << " at " << t_us << " has no flag " << name;
            return false;
        }
        return std::get<bool>(it->second);
    }
    std::string str(std::string_view name) const {
        const auto it = fields.find(name);
        if (it == fields.end() || !std::holds_alternative<std::string>(it->second)) {
            ADD_FAILURE() << "trace event " << ev << " at " << t_us << " has no text " << name;
            return {};
        }
        return std::get<std::string>(it->second);
    }
    double t_ms() const { return static_cast<double>(t_us) / 1000.0; }
};

// Reads one flat JSON object of the trace. Returns nothing for a line it cannot read.
inline std::optional<Event> parse_event(std::string_view line) {
    Event e;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    };
    auto read_string = [&]() -> std::optional<std::string> {
        if (i >= line.size() || line[i] != '"') return std::nullopt;
        ++i;
        std::string s;
        while (i < line.size() && line[i] != '"') {
            if (line[i] == '\\' && i + 1 < line.size()) {
                ++i;
                switch (line[i]) {
                    case 'n':
                        s += '\n';
                        break;
                    case 't':
                        s += '\t';
                        break;
                    case 'u': {
                        // Only the ASCII range matters to these tests.
                        if (i + 4 >= line.size()) return std::nullopt;
                        const auto code =
                            std::stoul(std::string(line.substr(i + 1, 4)), nullptr, 16);
                        s += code < 0x80 ? static_cast<char>(code) : '?';
                        i += 4;
                        break;
                    }
                    default:
                        s += line[i];
                        break;
                }
            } else {
                s += line[i];
            }
            ++i;
        }
        if (i >= line.size()) return std::nullopt;
        ++i;
        return s;
    };
    skip();
    if (i >= line.size() || line[i] != '{') return std::nullopt;
    ++i;
    for (;;) {
        skip();
        if (i < line.size() && line[i] == '}') break;
        const auto key = read_string();
        if (!key) return std::nullopt;
        skip();
        if (i >= line.size() || line[i] != ':') return std::nullopt;
        ++i;
        skip();
        Value v;
        if (i < line.size() && line[i] == '"') {
            const auto s = read_string();
            if (!s) return std::nullopt;
            v = *s;
        } else if (line.substr(i, 4) == "true") {
            v = true;
            i += 4;
        } else if (line.substr(i, 5) == "false") {
            v = false;
            i += 5;
        } else if (line.substr(i, 4) == "null") {
            i += 4;
        } else {
            std::size_t end = i;
            while (end < line.size() &&
                   (line[end] == '-' || (line[end] >= '0' && line[end] <= '9')))
                ++end;
            if (end == i) return std::nullopt;
            v = static_cast<std::int64_t>(std::stoll(std::string(line.substr(i, end - i))));
            i = end;
        }
        if (*key == "t" && std::holds_alternative<std::int64_t>(v)) {
            e.t_us = std::get<std::int64_t>(v);
        } else if (*key == "ev" && std::holds_alternative<std::string>(v)) {
            e.ev = std::get<std::string>(v);
        } else {
            e.fields.emplace(*key, v);
        }
        skip();
        if (i < line.size() && line[i] == ',') {
            ++i;
            continue;
        }
        if (i < line.size() && line[i] == '}') break;
        return std::nullopt;
    }
    return e;
}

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
    std::string line;
    while (std::getline(trace, line)) {
        if (line.empty()) continue;
        auto e = parse_event(line);
        if (!e) {
            ADD_FAILURE() << "unreadable trace line: " << line;
            continue;
        }
        run.trace.push_back(std::move(*e));
    }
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
