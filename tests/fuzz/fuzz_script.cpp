// libFuzzer over the script reader: any bytes give events or an error naming a line, and the
// line-by-line reading jox-sim uses agrees with the whole-text one: the same fault, or the
// same events in the same order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const headless::ScriptParse parsed = headless::parse_script(text);
    headless::ScriptInput input = headless::ScriptInput::of_text(text, "-");
    const auto checked = headless::check_script(input);
    if (!parsed.ok()) {
        if (parsed.error.rfind("line ", 0) != 0 || !parsed.events.empty()) __builtin_trap();
        if (checked || checked.error() != "script -: " + parsed.error) __builtin_trap();
        return 0;
    }
    if (!checked) __builtin_trap();
    const auto source = headless::stream_script(std::move(input));
    std::vector<headless::ScriptEvent> streamed;
    for (const headless::ScriptEvent* e = source->next(); e != nullptr; e = source->next()) {
        streamed.push_back(*e);
        source->pop();
    }
    if (streamed != parsed.events || !source->fault().empty()) __builtin_trap();
    std::int64_t last_ms = 0;
    for (const headless::ScriptEvent& e : parsed.events) {
        if (e.t_ms < last_ms || e.t_ms > 2 * headless::kMaxTime_ms) __builtin_trap();
        last_ms = e.t_ms;
    }
    return 0;
}
