// libFuzzer over the settings files: the bytes are the user's file, over a system file
// that sets the volume and the words. Whatever they hold, each variable the files set is
// set once, to a value its own check takes and with no NUL, and every message is one line
// of plain printable text.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/desktop/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<desktop::SettingsFileText> files = {
        {"user.conf", std::string(reinterpret_cast<const char*>(data), size)},
        {"etc.conf", std::string("volume = 20\nwords = Anna\n")},
    };
    std::vector<std::string> messages;
    const desktop::FromFiles from = desktop::read_settings_files(
        [](const char*) -> const char* { return nullptr; }, files, messages);
    std::set<std::string> seen;
    for (const auto& [name, value] : from.variables) {
        if (!seen.insert(name).second || value.empty()) __builtin_trap();
        if (value.find('\0') != std::string::npos) __builtin_trap();
        for (const auto& key : desktop::setting_keys()) {
            if (name == key.variable && key.check(value)) __builtin_trap();
        }
    }
    // The system's volume stands whenever the user's file gives none that can be used.
    if (seen.count("JOX_VOLUME") == 0) __builtin_trap();
    if (!from.words || from.words->empty()) __builtin_trap();
    for (const std::string& m : messages) {
        if (m.empty() || m.size() > 400) __builtin_trap();
        for (const char c : m)
            if (c < 0x20 || c > 0x7E) __builtin_trap();
    }
    return 0;
}
