// The web page's JOX: the settings from the page's address, the machine, the program.
//
// jox.js starts this with four words: the address's search part, the browser's local
// time (seconds since 1970, as a PC's clock shows it), the keyboard's layout map (each
// key's unshifted character, where the browser tells it) and "1" when the page was served
// from this computer (localhost: the test settings are taken there only). The fonts lie in
// /jox of the module's file system (packed beside the module at build time).
#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/host.h"
#include "host/headless/script.h"
#include "host/layout/layout.h"
#include "host/web/web_host.h"
#include "host/web/web_settings.h"
#include "pc/machine.h"
#include "start/program.h"

// clang-format off
EM_JS(void, js_message, (const char* line), { Module.page.message(UTF8ToString(line)); });
EM_JS(void, js_shot, (double ms), { Module.page.shot(ms); });
EM_JS(void, js_ended, (int code), { Module.page.ended(code); });
// clang-format on

namespace {

constexpr const char* kFontDir = "/jox";
constexpr const char* kProgramPath = "/jox/jox";
constexpr int kExitUntil = 124;  // the test run reached its end, as jox-sim's --until

// The typing screen's table from the browser's layout map: the US one unless some key
// gives another character than on a US keyboard; then every key the map names takes its
// character, the ISO key beside left Shift too. The BIOS keeps its US translation.
layout::Tables typing_table(std::string_view layout_word) {
    const ScanTableBytes us = us_scan_char_table();
    const layout::Tables us_tables = layout::us_tables(us);
    const std::vector<web::LayoutKey> keys = web::read_layout_word(layout_word);
    layout::Tables tables = us_tables;
    for (const web::LayoutKey& k : keys) layout::use_unshifted(tables, k.scan, k.c, us);
    if (tables.scan_chars == us_tables.scan_chars) return us_tables;
    tables.name.name = "browser";
    for (const web::LayoutKey& k : keys) layout::use_unshifted(tables, k.scan, k.c, us);
    return tables;
}

// The program through its one way in; a test run ends at its last shot.
int run(const std::vector<std::string>& words, const layout::Tables& tables) {
    try {
        return program_main(words, tables.scan_chars);
    } catch (const headless::UntilReached&) {
        return kExitUntil;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string query = argc > 1 ? argv[1] : "";
    const std::int64_t now_s = argc > 2 ? std::strtoll(argv[2], nullptr, 10) : 0;
    const layout::Tables tables = typing_table(argc > 3 ? argv[3] : "");
    const bool local = argc > 4 && std::string_view(argv[4]) == "1";
    web::WebSettings settings = web::read_settings(query, now_s, local);

    pc::MachineConfig config;
    config.adapter = pc::AdapterKind::vga;
    config.start_mode = 3;
    config.start_calendar_s = settings.start_calendar_s.value_or(now_s);
    config.environment = {std::string("JOX=") + kFontDir};
    config.host_cwd = kFontDir;

    std::vector<headless::ScriptEvent> events;
    std::vector<headless::Shot> shots;
    if (settings.test) {
        const headless::ScriptParse parsed = headless::parse_script(settings.test->script);
        if (parsed.ok()) {
            events = parsed.events;
        } else {
            settings.messages.push_back("test-script: " + parsed.error + ": no keys");
        }
        for (const std::int64_t t : settings.test->shots_ms)
            shots.push_back({t, {std::to_string(t), headless::DisplayFormat::png}});
        config.speaker_changes = pc::SpeakerChanges::dropped;
    }
    for (const std::string& line : settings.messages) js_message(line.c_str());

    int code = 0;
    if (settings.test) {
        // Virtual time follows the script, as in jox-sim; each shot is shown on the canvas
        // and kept by the page, which then gets the browser back for a moment.
        web::Canvas canvas;
        const auto source = headless::given_events(std::move(events));
        headless::HeadlessHost host(
            *source, shots, settings.test->until_ms,
            [&](pc::Machine& m, const headless::DisplayFile& file) {
                canvas.present(m.video_adapter());
                js_shot(std::strtod(file.path.c_str(), nullptr));
                web::page_wait(0);
                return pc::Expected<void>();
            },
            false);
        pc::Machine machine(std::move(config), host);
        machine.set_host_deadline(host.next_due_ns());
        std::vector<std::string> words{machine.to_dos_path(kProgramPath)};
        words.insert(words.end(), settings.words.begin(), settings.words.end());
        code = run(words, tables);
        canvas.present(machine.video_adapter());
    } else {
        web::WebHost host(settings.scroll_lock_key);
        pc::Machine machine(std::move(config), host);
        std::vector<std::string> words{machine.to_dos_path(kProgramPath)};
        words.insert(words.end(), settings.words.begin(), settings.words.end());
        host.start(machine);
        code = run(words, tables);
        host.finish(machine);
    }
    js_ended(code);
    return code;
}
