// libFuzzer over the desktop's settings: the bytes, split at NUL, are the values of
// JOX_VOLUME, JOX_WINDOW, JOX_SCROLL_LOCK_KEY and JOX_TIMING_FILE (an empty piece: unset).
// Whatever they hold, the settings are usable, every value not taken is named, and the
// messages are plain printable text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/desktop/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* names[] = {"JOX_VOLUME", "JOX_WINDOW", "JOX_SCROLL_LOCK_KEY", "JOX_TIMING_FILE"};
    std::vector<std::string> values(4);
    std::size_t n = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && n + 1 < values.size()) {
            ++n;
            continue;
        }
        values[n] += static_cast<char>(data[i]);
    }
    const desktop::EnvLookup env = [&](const char* name) -> const char* {
        for (std::size_t k = 0; k < values.size(); ++k)
            if (std::strcmp(name, names[k]) == 0)
                return values[k].empty() ? nullptr : values[k].c_str();
        return nullptr;
    };
    std::vector<std::string> messages;
    const desktop::Settings s = desktop::read_settings(env, messages);
    if (s.volume_percent < 0 || s.volume_percent > 100) __builtin_trap();
    // Messages go to a terminal: printable text of a sensible length, whatever the value.
    for (const std::string& m : messages) {
        if (m.empty() || m.size() > 400) __builtin_trap();
        for (const char c : m)
            if (c < 0x20 || c > 0x7E) __builtin_trap();
    }
    // A volume that is not taken is named; one that is taken is the value given.
    const auto percent = desktop::parse_percent(values[0]);
    if (percent && (*percent < 0 || *percent > 100)) __builtin_trap();
    if (!values[0].empty() && values[0].find('\0') == std::string::npos) {
        if (percent && s.volume_percent != *percent) __builtin_trap();
        if (!percent && messages.empty()) __builtin_trap();
    }
    return 0;
}
