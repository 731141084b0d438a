// libFuzzer over the command-line words: any bytes, split at NUL into words 1, 2, ... (as
// argv gives them), through the reading of the words and the completion of the magic name.
// The settings must come out whole: a terminated name of at most 79 characters, switches
// of 0 or 1.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/run_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words = {"C:\\JOX\\JOX.EXE"};
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);

    run_settings = RunSettings{};
    const bool help = parse_command_line(words);
    if (!help) complete_magic_name();
    const RunSettings& s = run_settings;
    const std::size_t name_length = strnlen(s.magic_name, sizeof s.magic_name);
    if (name_length > static_cast<std::size_t>(MAGIC_NAME_MAX)) __builtin_trap();
    if (!help && name_length == 0) __builtin_trap();
    if (s.sound_off > 1 || s.grey_sounds > 1 || s.lights_on > 1) __builtin_trap();
    return 0;
}
