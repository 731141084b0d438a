// libFuzzer over the script reader: any bytes give events or an error naming a line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const headless::ScriptParse parsed = headless::parse_script(text);
    if (!parsed.ok()) {
        if (parsed.error.rfind("line ", 0) != 0 || !parsed.events.empty()) __builtin_trap();
        return 0;
    }
    std::int64_t last_ms = 0;
    for (const headless::ScriptEvent& e : parsed.events) {
        if (e.t_ms < last_ms || e.t_ms > 2 * headless::kMaxTime_ms) __builtin_trap();
        last_ms = e.t_ms;
    }
    return 0;
}
