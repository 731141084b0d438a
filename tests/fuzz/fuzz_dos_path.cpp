// libFuzzer over the JOX and PATH lists and the drive C: form of host paths: the bytes are
// split at NUL into a list value, a current directory and a path. The list reaches the
// program joined with ';', each element a C: path; a host path and its C: form name the
// same host entry; and the program's own search of the list (through a machine) ends
// with a path in C: form or nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/run.h"
#include "pc/dos_path.h"
#include "pc/seam.h"
#include "start/fonts.h"

namespace {

std::vector<std::string> split_nul(std::string_view text, std::size_t parts) {
    std::vector<std::string> out;
    while (out.size() + 1 < parts) {
        const std::size_t end = text.find('\0');
        if (end == std::string_view::npos) break;
        out.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    out.emplace_back(text);
    out.resize(parts);
    return out;
}

bool is_c_path(std::string_view p) {
    return p.size() >= 3 && p.substr(0, 3) == "C:\\";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> parts = split_nul(text, 3);
    const std::string& list = parts[0];
    // The host's current directory is absolute and holds no NUL.
    const std::string cwd = "/" + parts[1];
    const std::string& path = parts[2];

    for (const char* name : {"JOX", "PATH"}) {
        const std::string value = pc::dos_environment_value(name, list, cwd);
        // Every element in C: form (an element holding ';' itself shows as several).
        std::string_view rest = value;
        bool first = true;
        while (!rest.empty()) {
            const std::size_t end = rest.find(';');
            const std::string_view element = rest.substr(0, end);
            if (first && !is_c_path(element)) __builtin_trap();
            first = false;
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }

    const std::string dos = pc::to_dos_path(path, cwd);
    if (!is_c_path(dos)) __builtin_trap();
    // A host path without '\' or a drive-like start, from a current directory without '\'
    // (a host name holding '\' has no C: form), names the same entry in both forms.
    const bool plain =
        path.find('\\') == std::string::npos && cwd.find('\\') == std::string::npos &&
        path.find('\0') == std::string::npos && !(path.size() >= 2 && path[1] == ':');
    if (plain && pc::to_host_path(dos, cwd) != pc::to_host_path(path, cwd)) __builtin_trap();
    (void)pc::wildcard_match(path, list);

    // The program's own search of the lists, on a machine whose environment holds them.
    headless::Options options;
    options.until_ms = 1000;
    headless::RunSetup setup;
    setup.environment = std::vector<std::string>{"JOX=" + list, "PATH=" + parts[1]};
    setup.cwd = "/";
    std::string found_jox;
    std::string found_path;
    setup.entry = [&](std::span<const std::string>) {
        found_jox = search_path_list("ROMAN.FON", "JOX");
        found_path = search_path_list("ROMAN.FON", "PATH");
        pc::dos::exit(0);
    };
    const headless::Result r = headless::run(options, std::move(setup));
    if (r.exit_code != 0) __builtin_trap();
    for (const std::string* found : {&found_jox, &found_path})
        if (!found->empty() && !is_c_path(*found)) __builtin_trap();
    return 0;
}
