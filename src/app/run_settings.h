// The run settings: the parent's choices from the command line.
#pragma once

#include <cstdint>
#include <span>
#include <string>

inline constexpr const char* DEFAULT_MAGIC_NAME = "JOX!";
inline constexpr int MAGIC_NAME_MAX = 79;  // characters, plus the terminator

struct RunSettings {
    char magic_name[MAGIC_NAME_MAX + 1] = {};
    std::uint16_t sound_off = 0;
    std::uint16_t grey_sounds = 1;
    std::uint16_t lights_on = 1;
    std::int16_t font_size = 0;
    std::uint16_t kbd_read_fn = 0x00;
    std::uint16_t kbd_status_fn = 0x01;
};

extern RunSettings run_settings;

// run_settings back to its start value (a new run).
void reset_run_settings();

// Words 0..n of the command line (word 0 is the program's path). Returns true when "?"
// is among words 1 to 4.
bool parse_command_line(std::span<const std::string> words);
// Upper case: a to z, and the small letters of code page 437 whose capital it has.
void complete_magic_name();
// Whether parse_command_line takes word 1 as the magic name (for a host's checks before
// the program runs).
bool first_word_is_name(std::span<const std::string> words);
