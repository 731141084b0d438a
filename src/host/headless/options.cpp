// The jox-sim command line.
#include "host/headless/options.h"

#include <array>
#include <utility>

#include "host/headless/script.h"
#include "host/headless/text.h"
#include "pc/ascii.h"
#include "pc/trace.h"
#include "pc/video.h"

namespace headless {
namespace {

constexpr std::int64_t kMaxMemoryKb = 1'048'576;  // 1 GB, far past what DOS could hand out
constexpr int kFirstYear = 1980;                  // the DOS calendar's range
constexpr int kLastYear = 2099;

constexpr std::string_view kUsage =
    "usage: jox-sim [OPTIONS] [--] [WORD...]\n"
    "Runs JOX on the virtual PC in virtual time. WORDs are the program's words 1, 2, ...\n"
    "\n"
    "  --script FILE        input events, one per line (- = standard input)\n"
    "  --until MS           end the run at MS virtual milliseconds (default 900000)\n"
    "  --adapter KIND       vga, ega, ega64, cga, hercules, hercules-nodriver, mono, none\n"
    "  --start-mode N       display mode found at start (default 7 on hercules,\n"
    "                       hercules-nodriver and mono, 3 otherwise)\n"
    "  --enhanced 0|1       enhanced keyboard flag of the BIOS (default 1)\n"
    "  --layout NAME[:VARIANT]  keyboard layout from the system's keyboard data\n"
    "                       (us, de, fr, de:nodeadkeys...; default us)\n"
    "  --lock-flags HEX     keyboard flags byte 40h:17h at start (default 20)\n"
    "  --date YYYY-MM-DD    calendar date at start, UTC (default 2026-01-01)\n"
    "  --clock HH:MM:SS     time of day at start, UTC (default 10:00:00)\n"
    "  --memory-kb N        what the DOS allocator can give in all (default 512)\n"
    "  --program-path PATH  the program's word 0 (default: this program's path)\n"
    "  --trace FILE         write the trace as JSON Lines (- = standard output)\n"
    "  --trace-only K1,K2   trace only these kinds\n"
    "  --screen FILE        the display at the end (.png or .txt)\n"
    "  --shot MS:FILE       the display at MS virtual milliseconds (repeatable)\n"
    "  --wav FILE           the speaker's sound, 48 kHz 16-bit mono, written as the run\n"
    "                       goes; FILE must be seekable (not a pipe), --until at most\n"
    "                       44738242 (what a WAV file can hold)\n"
    "  --raw-words          the words' bytes go to the program unchanged\n"
    "  --help               this text\n"
    "\n"
    "WORDs are UTF-8 and reach the program in code page 437, as jox gives them: a\n"
    "character code page 437 lacks, or a letter of the name that no key of the\n"
    "layout gives, is left out with a warning. --raw-words passes their bytes\n"
    "unchanged (code page 437 as they stand).\n"
    "\n"
    "Script keys are named by their US names; type TEXT (UTF-8) uses the strokes\n"
    "the layout needs. A script may begin with its run's start, as a recording of\n"
    "jox (JOX_RECORD=FILE) does: \"0 option NAME VALUE\" lines (layout, date, clock,\n"
    "lock-flags, adapter, start-mode, enhanced, memory-kb) and \"0 word TEXT\" lines;\n"
    "options given here win over them, and words given here replace them.\n"
    "\n"
    "Exit status: the program's exit code; 124 when --until ended the run; 2 for a\n"
    "usage error or an output that could not be opened, written or closed.\n";

struct AdapterName {
    std::string_view name;
    pc::AdapterKind kind;
};

constexpr std::array<AdapterName, 8> kAdapters = {{
    {"vga", pc::AdapterKind::vga},
    {"ega", pc::AdapterKind::ega},
    {"ega64", pc::AdapterKind::ega64},
    {"cga", pc::AdapterKind::cga},
    {"hercules", pc::AdapterKind::hercules},
    {"hercules-nodriver", pc::AdapterKind::hercules_nodriver},
    {"mono", pc::AdapterKind::mono},
    {"none", pc::AdapterKind::none},
}};

bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    constexpr int kDaysPerMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : kDaysPerMonth[month - 1];
}

// Splits "A<sep>B<sep>C" into exactly `n` whole numbers with the given digit counts.
template <std::size_t N>
std::optional<std::array<int, N>> parse_fields(std::string_view s, char sep,
                                               const std::array<std::size_t, N>& digits) {
    std::array<int, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t end = i + 1 < N ? s.find(sep) : s.size();
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view part = s.substr(0, end);
        if (part.size() != digits[i]) return std::nullopt;
        const auto value = parse_count(part, 9999);
        if (!value) return std::nullopt;
        out[i] = static_cast<int>(*value);
        s.remove_prefix(i + 1 < N ? end + 1 : end);
    }
    return out;
}

bool ends_with_nocase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           pc::same_without_case(s.substr(s.size() - suffix.size()), suffix);
}

std::optional<DisplayFile> display_file(std::string_view path) {
    if (ends_with_nocase(path, ".png") && path.size() > 4)
        return DisplayFile{std::string(path), DisplayFormat::png};
    if (ends_with_nocase(path, ".txt") && path.size() > 4)
        return DisplayFile{std::string(path), DisplayFormat::txt};
    return std::nullopt;
}

bool start_mode_exists(pc::AdapterKind kind, int mode) {
    if (pc::VideoAdapter::describe(kind, mode) != nullptr) return true;
    // An adapter the library cannot drive still starts in a mode some adapter has.
    return kind == pc::AdapterKind::none &&
           pc::VideoAdapter::start_description(kind, mode).mode == mode;
}

std::string_view adapter_name(pc::AdapterKind kind) {
    for (const AdapterName& a : kAdapters)
        if (a.kind == kind) return a.name;
    return "?";
}

class Parser {
  public:
    explicit Parser(std::span<const std::string> args) : args_(args) {}

    OptionsParse parse() {
        std::size_t i = 0;
        for (; i < args_.size() && result_.ok(); ++i) {
            const std::string_view arg = args_[i];
            if (arg == "--") {
                ++i;
                break;
            }
            if (arg.size() < 3 || arg.substr(0, 2) != "--") break;  // the program's words
            std::string_view name = arg.substr(2);
            std::optional<std::string_view> value;
            if (const auto eq = name.find('='); eq != std::string_view::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
            if (name == "help") {
                if (value) return fail("--help takes no value");
                result_.options.help = true;
                continue;
            }
            if (name == "raw-words") {
                if (value) return fail("--raw-words takes no value");
                result_.options.raw_words = true;
                continue;
            }
            if (!takes_value(name)) return fail("unknown option " + quoted(arg));
            if (!value) {
                if (i + 1 >= args_.size()) return fail("--" + std::string(name) + " needs a value");
                value = args_[++i];
            }
            apply(name, *value);
            result_.options.given.emplace(name);
        }
        if (!result_.ok()) return std::move(result_);
        for (; i < args_.size(); ++i) result_.options.words.push_back(args_[i]);
        check_start_mode();
        return std::move(result_);
    }

    // The options a script sets, where the command line named none; "" or the fault.
    std::string apply_setup(Options& options, const ScriptSetup& setup) {
        result_.options = std::move(options);
        for (const auto& [name, value] : setup.options)
            if (result_.ok() && takes_value(name) && !result_.options.given.contains(name))
                apply(name, value);
        check_start_mode();
        options = std::move(result_.options);
        return result_.error;
    }

  private:
    OptionsParse fail(std::string message) {
        result_.error = std::move(message);
        return std::move(result_);
    }

    void refuse(std::string_view name, std::string_view value, std::string_view want) {
        if (result_.ok())
            result_.error =
                "--" + std::string(name) + ": " + quoted(value) + " is not " + std::string(want);
    }

    static bool takes_value(std::string_view name) {
        static constexpr std::string_view kOptionNames[] = {
            "script", "until", "adapter",   "start-mode",   "enhanced", "lock-flags",
            "date",   "clock", "memory-kb", "program-path", "trace",    "trace-only",
            "screen", "shot",  "wav",       "layout"};
        for (std::string_view n : kOptionNames)
            if (n == name) return true;
        return false;
    }

    void apply(std::string_view name, std::string_view value) {
        Options& o = result_.options;
        if (name == "script") {
            if (value.empty()) return refuse(name, value, "a file name");
            o.script_path = std::string(value);
        } else if (name == "until") {
            const auto ms = parse_count(value, kMaxTime_ms);
            if (!ms) return refuse(name, value, "a whole number of milliseconds");
            o.until_ms = *ms;
        } else if (name == "adapter") {
            for (const AdapterName& a : kAdapters) {
                if (pc::same_without_case(a.name, value)) {
                    o.adapter = a.kind;
                    return;
                }
            }
            refuse(name, value,
                   "an adapter kind (vga, ega, ega64, cga, hercules, hercules-nodriver, mono, "
                   "none)");
        } else if (name == "start-mode") {
            const auto mode = parse_count(value, 255);
            if (!mode) return refuse(name, value, "a mode number");
            o.start_mode = static_cast<int>(*mode);
        } else if (name == "enhanced") {
            if (value != "0" && value != "1") return refuse(name, value, "0 or 1");
            o.enhanced = value == "1";
        } else if (name == "layout") {
            const auto parsed = layout::parse_layout_name(value);
            if (!parsed) return refuse(name, value, "a layout NAME or NAME:VARIANT");
            o.layout = *parsed;
        } else if (name == "lock-flags") {
            std::optional<int> flags;
            if (!value.empty() && value.size() <= 2) {
                int v = 0;
                bool good = true;
                for (char c : value) {
                    const char l = static_cast<char>(c | 0x20);
                    if (c >= '0' && c <= '9')
                        v = v * 16 + (c - '0');
                    else if (l >= 'a' && l <= 'f')
                        v = v * 16 + (l - 'a' + 10);
                    else
                        good = false;
                }
                if (good) flags = v;
            }
            if (!flags) return refuse(name, value, "a byte in hex (00 to FF)");
            o.lock_flags = static_cast<std::uint8_t>(*flags);
        } else if (name == "date") {
            const auto f = parse_fields<3>(value, '-', {4, 2, 2});
            if (!f || (*f)[0] < kFirstYear || (*f)[0] > kLastYear || (*f)[1] < 1 || (*f)[1] > 12 ||
                (*f)[2] < 1 || (*f)[2] > days_in_month((*f)[0], (*f)[1]))
                return refuse(name, value, "a date YYYY-MM-DD from 1980-01-01 to 2099-12-31");
            o.year = (*f)[0];
            o.month = (*f)[1];
            o.day = (*f)[2];
        } else if (name == "clock") {
            const auto f = parse_fields<3>(value, ':', {2, 2, 2});
            if (!f || (*f)[0] > 23 || (*f)[1] > 59 || (*f)[2] > 59)
                return refuse(name, value, "a time of day HH:MM:SS");
            o.hour = (*f)[0];
            o.minute = (*f)[1];
            o.second = (*f)[2];
        } else if (name == "memory-kb") {
            const auto kb = parse_count(value, kMaxMemoryKb);
            if (!kb) return refuse(name, value, "a whole number of KB (0 to 1048576)");
            o.memory_kb = static_cast<std::uint32_t>(*kb);
        } else if (name == "program-path") {
            o.program_path = std::string(value);
        } else if (name == "trace") {
            if (value.empty()) return refuse(name, value, "a file name");
            o.trace_path = std::string(value);
        } else if (name == "trace-only") {
            apply_trace_only(value);
        } else if (name == "screen") {
            const auto file = display_file(value);
            if (!file) return refuse(name, value, "a file name ending in .png or .txt");
            o.screen = *file;
        } else if (name == "shot") {
            const auto colon = value.find(':');
            const auto ms = colon == std::string_view::npos
                                ? std::nullopt
                                : parse_count(value.substr(0, colon), kMaxTime_ms);
            if (!ms) return refuse(name, value, "MS:FILE with MS a whole number");
            const auto file = display_file(value.substr(colon + 1));
            if (!file) return refuse(name, value, "MS:FILE with FILE ending in .png or .txt");
            Shot shot{*ms, *file};
            auto at = o.shots.begin();
            while (at != o.shots.end() && at->t_ms <= shot.t_ms) ++at;
            o.shots.insert(at, std::move(shot));
        } else if (name == "wav") {
            if (value.empty()) return refuse(name, value, "a file name");
            o.wav_path = std::string(value);
        }
    }

    void apply_trace_only(std::string_view value) {
        std::set<std::string, std::less<>> kinds;
        std::string_view rest = value;
        while (true) {
            const auto comma = rest.find(',');
            const std::string_view kind = rest.substr(0, comma);
            if (kind.empty()) return refuse("trace-only", value, "a list of trace kinds K1,K2");
            if (!pc::Trace::known_kind(kind)) {
                if (result_.ok())
                    result_.error = "--trace-only: unknown trace kind " + quoted(kind);
                return;
            }
            kinds.emplace(kind);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        result_.options.trace_only = std::move(kinds);
    }

    void check_start_mode() {
        const Options& o = result_.options;
        if (!result_.ok() || !o.start_mode) return;
        if (!start_mode_exists(o.adapter, *o.start_mode))
            result_.error = "--start-mode: the " + std::string(adapter_name(o.adapter)) +
                            " adapter has no mode " + std::to_string(*o.start_mode);
    }

    std::span<const std::string> args_;
    OptionsParse result_;
};

}  // namespace

int Options::effective_start_mode() const {
    if (start_mode) return *start_mode;
    switch (adapter) {
        case pc::AdapterKind::hercules:
        case pc::AdapterKind::hercules_nodriver:
        case pc::AdapterKind::mono:
            return 7;
        default:
            return 3;
    }
}

std::int64_t days_from_civil(int year, int month, int day) {
    // Days before the month counted from March, so that the leap day ends the year.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::int64_t Options::start_calendar_s() const {
    return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

pc::Expected<void> apply_setup(Options& options, const ScriptSetup& setup) {
    if (std::string error = Parser({}).apply_setup(options, setup); !error.empty())
        return pc::Failure{"the script's option " + error};
    if (options.words.empty()) options.words = setup.words;
    return {};
}

OptionsParse parse_options(std::span<const std::string> args) {
    return Parser(args).parse();
}

OptionsParse parse_options(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parse_options(args);
}

std::string_view usage_text() {
    return kUsage;
}

}  // namespace headless
