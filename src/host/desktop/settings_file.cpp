/*
 * Reads the settings files and works out which of their values should stand in for environment
 * variables. Each text is parsed line by line into one slot per row of a single table, and that
 * table also supplies the variable's name and the check for its values. The merge then takes, for
 * each row, the first file that has a value and weighs it against the environment, using the same
 * check for both. The outcome is a list of variables to set, plus the program's words, so the
 * files' values take the form of environment settings.
 */
#include "host/desktop/settings_file.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "host/desktop/config_file.h"
#include "host/desktop/video_choice.h"
#include "pc/key_names.h"
#include "pc/printable.h"

namespace desktop {

namespace {

// The checks answer the other way round from the parsers: nothing means the value is good, and
// text is the reason it is not. The reason has no subject, because the callers put the key or the
// variable's name in front of it.
std::optional<std::string> check_percent(std::string_view v) {
    if (parse_percent(v)) return std::nullopt;
    return "must be a whole number from 0 to 100";
}

std::optional<std::string> check_window(std::string_view v) {
    v = trim_blanks(v);
    if (v == "0" || v == "1") return std::nullopt;
    return "must be 1 (a window) or 0 (the whole screen)";
}

std::optional<std::string> check_key(std::string_view v) {
    v = trim_blanks(v);
    if (pc::find_key(v)) return std::nullopt;
    return "names no key: " + pc::quoted(v);
}

std::optional<std::string> check_video(std::string_view v) {
    if (parse_video_choice(v)) return std::nullopt;
    return "must be x11 or wayland";
}

std::optional<std::string> check_yes_no(std::string_view v) {
    if (parse_yes_no(v)) return std::nullopt;
    return "must be yes or no";
}

// Checked where they are used (the layout, the timing file, the fonts' folders).
std::optional<std::string> taken_as_given(std::string_view) {
    return std::nullopt;
}

// A row's position is also its index in OneFile::values, so the parser and the merge both reach a
// setting by its place here. Keys are written in lower case but matched in any case.
constexpr std::array kKeys = {
    SettingKey{"scroll-lock-key", "JOX_SCROLL_LOCK_KEY", check_key},
    SettingKey{"volume", "JOX_VOLUME", check_percent},
    SettingKey{"window", "JOX_WINDOW", check_window},
    SettingKey{"video", "JOX_VIDEO", check_video},
    SettingKey{"kwin-rule", "JOX_KWIN_RULE", check_yes_no},
    SettingKey{"layout", "JOX_LAYOUT", taken_as_given},
    SettingKey{"timing-file", "JOX_TIMING_FILE", taken_as_given},
    SettingKey{"record", "JOX_RECORD", taken_as_given},
    SettingKey{"fonts", "JOX", taken_as_given},
};

// Kept out of the table because it stands for no environment variable and its value is a list.
constexpr std::string_view kWordsKey = "words";

bool same_key(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// A line without its comment: "#" at the start or after a blank.
std::string_view without_comment(std::string_view line) {
    // A "#" inside a word is kept: "volume = 30 # quiet" is cut to "volume = 30 ", while "fonts =
    // /a#b" stays whole.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        // Trailing blanks leave start equal to i at the end of the text, and this test keeps them
        // from adding an empty word.
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// A usable value of one file, and where it was written.
struct Found {
    std::string value;
    std::string where;  // FILE:LINE
};

// What one file gives, before the files are compared. An empty slot means that the file leaves the
// setting to the next one.
struct OneFile {
    std::array<std::optional<Found>, kKeys.size()> values;
    std::optional<std::vector<std::string>> words;
};

// Within a file the last usable line for a key wins. After "volume = 30", a line "volume = 200" is
// reported and 30 stays, while an empty "volume =" clears it, so the next file may decide.
OneFile read_one(const SettingsFileText& file, std::vector<std::string>& messages) {
    OneFile out;
    if (!file.text) return out;
    const std::string_view text = *file.text;
    const std::string shown = pc::printable_path(file.path);
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // For a last line without a newline this goes one past the end of the text, which ends the
        // loop.
        start = end + 1;
        // Counted before any line is skipped, so that the number in a message matches what an
        // editor shows.
        ++number;
        // Files with CRLF line ends leave a carriage return here, which trim_blanks would not
        // remove.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_blanks(without_comment(line));
        if (line.empty()) continue;
        const std::string where = shown + ":" + std::to_string(number);
        auto say = [&](const std::string& why) {
            messages.push_back(where + ": " + why + "; the line is not used");
        };
        // The first "=" divides the line, so a value may itself contain "=".
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            say("not \"key = value\": " + pc::quoted(line));
            continue;
        }
        const std::string_view key = trim_blanks(line.substr(0, eq));
        const std::string_view value = trim_blanks(line.substr(eq + 1));
        // Environment values are C strings, which end at the first NUL, so such a value could not
        // be passed on whole. The test comes before the words are handled and covers them too.
        if (value.find('\0') != std::string_view::npos) {
            say(pc::printable(key) + " holds a NUL byte");
            continue;
        }
        if (same_key(key, kWordsKey)) {
            auto words = split_words(value);
            if (words.empty()) {
                out.words.reset();
            } else {
                out.words = std::move(words);
            }
            continue;
        }
        const auto row = std::find_if(kKeys.begin(), kKeys.end(),
                                      [&](const SettingKey& k) { return same_key(key, k.key); });
        if (row == kKeys.end()) {
            say("no setting is called " + pc::quoted(key));
            continue;
        }
        auto& slot = out.values[static_cast<std::size_t>(row - kKeys.begin())];
        if (value.empty()) {
            slot.reset();  // as if not written
            continue;
        }
        if (auto why = row->check(value)) {
            say(std::string(row->key) + " " + *why);
            continue;
        }
        // Reached only by a value that passed its check, so the merge need not check file values
        // again.
        slot = Found{std::string(value), where};
    }
    return out;
}

}  // namespace

std::span<const SettingKey> setting_keys() {
    return kKeys;
}

FromFiles read_settings_files(const EnvLookup& env, std::span<const SettingsFileText> files,
                              std::vector<std::string>& messages) {
    std::vector<OneFile> read;
    // Every file is read in full first, so its bad lines are reported even when the environment or
    // an earlier file decides the setting.
    for (const auto& f : files) read.push_back(read_one(f, messages));
    FromFiles out;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const SettingKey& row = kKeys[i];
        const Found* from_file = nullptr;
        for (const auto& f : read) {
            if (f.values[i]) {
                from_file = &*f.values[i];
                break;
            }
        }
        // With no file value to fall back on, the variable is left alone and a bad environment
        // value gets no message here; read_settings reports those it parses.
        if (from_file == nullptr) continue;
        const char* set = env(row.variable);
        if (set != nullptr && *set != '\0') {
            // The environment wins, unless its value cannot be used.
            const auto why = row.check(set);
            // A good environment value is not copied to the result, which lists only the variables
            // to change. With JOX_VOLUME=200 and "volume = 30" in a file, the check fails, a
            // message names the file and line, and JOX_VOLUME is listed with 30.
            if (!why) continue;
            messages.push_back(std::string(row.variable) + " " + *why + "; using " +
                               from_file->where + "'s");
        }
        out.variables.emplace_back(row.variable, from_file->value);
    }
    // Words are taken whole from the first file that has them, never joined: "NS" in the first and
    // "VENRA! 4" in the second give just NS.
    for (const auto& f : read) {
        if (f.words) {
            out.words = f.words;
            break;
        }
    }
    return out;
}

std::optional<std::string> user_settings_path(const EnvLookup& env) {
    return user_config_path(env, "jox/jox.conf");
}

SettingsFileText load_settings_file(const std::string& path) {
    SettingsFileText file{path, std::nullopt};
    // Only a regular file is read, and only its first kMaxSettingsFile bytes.
    if (auto text = read_regular_file(path, kMaxSettingsFile)) {
        // Holds the limit even if the reader hands back more than it was asked for.
        if (text->size() > kMaxSettingsFile) text->resize(kMaxSettingsFile);
        file.text = std::move(*text);
    }
    return file;
}

}  // namespace desktop
