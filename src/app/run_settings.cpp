// The run settings: the magic name, the sound and light switches and the letter size, read
// from command-line words 1 to 4.
#include "app/run_settings.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "pc/ascii.h"

RunSettings run_settings;

void reset_run_settings() {
    run_settings = RunSettings{};
}

namespace {

constexpr int LAST_WORD = 4;

// Small letters of code page 437 whose capital code page 437 has too (the name's upper
// case follows the keyboard table's: é to É, ö to Ö; à, è stay as they are).
constexpr unsigned char CP437_CAPITALS[][2] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x87, 0x80},
    {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}, {0xE5, 0xE4}, {0xED, 0xE8},
};

char name_upper(char c) {
    for (const auto& pair : CP437_CAPITALS) {
        if (static_cast<unsigned char>(c) == pair[0]) {
            return static_cast<char>(pair[1]);
        }
    }
    return pc::ascii_upper(c);
}

// The command-line words 1 to 4; a word that was not given is absent.
class Words {
  public:
    explicit Words(std::span<const std::string> words) : words_(words) {}

    bool present(int n) const {
        return n >= 1 && n <= LAST_WORD && static_cast<std::size_t>(n) < words_.size();
    }
    std::string_view word(int n) const {
        return present(n) ? std::string_view(words_[n]) : std::string_view();
    }

    // The whole word equals the switch, the letters A to Z and a to z taken as equal.
    bool is(int n, std::string_view sw) const {
        if (!present(n)) {
            return false;
        }
        return pc::same_without_case(word(n), sw);
    }
    bool any(int from, int to, std::string_view sw) const {
        for (int n = from; n <= to; ++n) {
            if (is(n, sw)) {
                return true;
            }
        }
        return false;
    }

    // The word's leading decimal integer, of which only the low 16 bits count.
    std::int16_t number(int n) const {
        const std::string_view w = word(n);
        std::size_t i = 0;
        while (i < w.size() && (w[i] == ' ' || w[i] == '\t')) {
            ++i;
        }
        bool negative = false;
        if (i < w.size() && (w[i] == '+' || w[i] == '-')) {
            negative = w[i] == '-';
            ++i;
        }
        std::uint16_t value = 0;
        for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i) {
            value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(w[i] - '0'));
        }
        if (negative) {
            value = static_cast<std::uint16_t>(0u - value);
        }
        return static_cast<std::int16_t>(value);
    }

  private:
    std::span<const std::string> words_;
};

}  // namespace

bool parse_command_line(std::span<const std::string> words) {
    const Words w(words);
    RunSettings& rs = run_settings;
    bool first_is_switch = false;

    if (w.any(1, LAST_WORD, "G+")) {
        rs.grey_sounds = 1;
    }
    if (w.any(1, LAST_WORD, "G-")) {
        rs.grey_sounds = 0;
    }
    if (w.is(1, "G-") || w.is(1, "G+")) {
        first_is_switch = true;
    }

    if (w.is(1, "NS") || w.is(1, "NOSOUND")) {
        rs.sound_off = 1;
        first_is_switch = true;
    }
    if (w.any(2, LAST_WORD, "NS") || w.any(2, LAST_WORD, "NOSOUND")) {
        rs.sound_off = 1;
    }

    if (w.any(1, LAST_WORD, "L+")) {
        rs.lights_on = 1;
    }
    if (w.any(1, LAST_WORD, "L-")) {
        rs.lights_on = 0;
    }
    if (w.is(1, "L-") || w.is(1, "L+")) {
        first_is_switch = true;
    }

    for (int n = LAST_WORD; n >= 1; --n) {
        if (const std::int16_t size = w.number(n); size != 0) {
            rs.font_size = size;
        }
    }
    if (w.number(1) != 0) {
        first_is_switch = true;
    }
    if (rs.font_size == 0) {
        rs.font_size = 2;
    }

    // A first word too long for the name keeps its first MAGIC_NAME_MAX characters.
    if (w.present(1) && !first_is_switch && !w.is(1, "?")) {
        const std::string_view name = w.word(1).substr(0, MAGIC_NAME_MAX);
        std::memset(rs.magic_name, 0, sizeof rs.magic_name);
        std::copy(name.begin(), name.end(), rs.magic_name);
    }

    return w.any(1, LAST_WORD, "?");
}

bool first_word_is_name(std::span<const std::string> words) {
    const Words w(words);
    if (!w.present(1) || w.is(1, "?")) {
        return false;
    }
    for (const std::string_view sw : {"G-", "G+", "NS", "NOSOUND", "L-", "L+"}) {
        if (w.is(1, sw)) {
            return false;
        }
    }
    return w.number(1) == 0;
}

void complete_magic_name() {
    char* name = run_settings.magic_name;
    const std::size_t length = std::strlen(name);
    // A name of blanks alone would be invisible and could never be typed: it is no name.
    const bool only_blanks =
        std::all_of(name, name + length, [](char c) { return c == ' ' || c == '\t'; });
    if (only_blanks) {
        std::memset(run_settings.magic_name, 0, sizeof run_settings.magic_name);
        std::strcpy(name, DEFAULT_MAGIC_NAME);
    }
    for (char* c = name; *c != '\0'; ++c) {
        *c = name_upper(*c);
    }
}
