// libFuzzer over KWin's rules file as jox merges its rule in: the bytes are the user's file.
// Whatever it holds, a file with the rule added holds it (merged again, it is there), and a
// file left alone says why in one line of plain printable text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/desktop/kwin_rule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    const desktop::KwinRuleMerge m = desktop::merge_kwin_rule(file);
    switch (m.state) {
        case desktop::KwinRuleState::there:
            if (!m.text.empty() || !m.why.empty()) __builtin_trap();
            break;
        case desktop::KwinRuleState::added:
            if (m.text.find("\n[jox-ignore-global-shortcuts]\n") == std::string::npos &&
                !m.text.starts_with("[jox-ignore-global-shortcuts]\n")) {
                __builtin_trap();
            }
            if (desktop::merge_kwin_rule(m.text).state != desktop::KwinRuleState::there) {
                __builtin_trap();
            }
            break;
        case desktop::KwinRuleState::left_alone:
            if (m.why.empty() || m.why.size() > 200) __builtin_trap();
            for (const char c : m.why)
                if (c < 0x20 || c > 0x7E) __builtin_trap();
            break;
    }
    return 0;
}
