// jox-sim: JOX on the virtual PC in virtual time, with no window and no sound device.
#include <cstdio>
#include <exception>
#include <new>

#include "host/headless/options.h"
#include "host/headless/run.h"

int main(int argc, char** argv) {
    const headless::OptionsParse parsed = headless::parse_options(argc, argv);
    if (!parsed.ok()) {
        std::fprintf(stderr, "jox-sim: %s\n(jox-sim --help lists the options)\n",
                     parsed.error.c_str());
        return headless::kExitUsage;
    }
    if (parsed.options.help) {
        const auto text = headless::usage_text();
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0) {
            std::fprintf(stderr, "jox-sim: cannot write the help to standard output\n");
            return headless::kExitUsage;
        }
        return 0;
    }
    try {
        const headless::Result result = headless::run(parsed.options);
        for (const auto& w : result.warnings) std::fprintf(stderr, "jox-sim: %s\n", w.c_str());
        if (!result.message.empty()) std::fprintf(stderr, "jox-sim: %s\n", result.message.c_str());
        return result.exit_code;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "jox-sim: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jox-sim: internal error: %s\n", e.what());
    }
    return 125;
}
