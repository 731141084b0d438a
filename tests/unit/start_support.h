// Helpers for the display set-up tests: a machine with the start-up record fresh, input
// given as script lines, and a scratch directory tree with font files in it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "app/startup_state.h"
#include "app_support.h"
#include "host/headless/script.h"
#include "start/fonts.h"
#include "start/startup.h"

namespace display_test {

namespace fs = std::filesystem;

// The program's start-up record as start-up leaves it before its step 11.
struct SetupMachine : app_test::ProgramMachine {
    explicit SetupMachine(pc::MachineConfig config = {}, std::int64_t end_ms = 600'000)
        : app_test::ProgramMachine(std::move(config), end_ms) {
        startup_state = StartupState{};
        font_pattern.clear();
        found_path.clear();
    }

    // Fill StartupState as start-up steps 4 to 6 do (inside a run).
    static void note_start_up() {
        startup_state.video_info = gfx_get_video_info();
        startup_state.saved_cursor_shape = gfx_get_cursor_shape();
        startup_state.saved_text_colour = gfx_get_text_colour();
        startup_state.saved_background = gfx_get_background();
    }

    // Input in the words of a jox-sim script.
    void script(std::string_view text) {
        headless::ScriptParse parsed = headless::parse_script(text);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        for (const headless::ScriptEvent& e : parsed.events) {
            tm.at_ms(e.t_ms, [e](pc::Machine& m) {
                switch (e.kind) {
                    case headless::InputKind::press:
                        m.key_press(e.bytes.bytes());
                        break;
                    case headless::InputKind::release:
                        m.key_release(e.bytes.bytes());
                        break;
                    case headless::InputKind::bytes:
                        m.key_bytes(e.bytes.bytes());
                        break;
                    case headless::InputKind::replies:
                        m.script_replies(e.reply, e.count);
                        break;
                }
            });
        }
    }
};

// A scratch directory, removed with everything in it.
struct ScratchDir {
    ScratchDir() {
        path = fs::temp_directory_path() /
               ("joxctl" + std::to_string(::getpid()) + "n" + std::to_string(counter()++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    fs::path dir(std::string_view name) const {
        fs::path p = path / name;
        fs::create_directories(p);
        return p;
    }
    // The built fonts, copied into `name`.
    fs::path fonts(std::string_view name) const {
        fs::path p = dir(name);
        for (const char* font : {"ROMAN.FON", "HELVB.FON"})
            fs::copy_file(fs::path(JOX_BUILD_DIR) / font, p / font);
        return p;
    }
    // An empty file standing for the marker.
    void touch(std::string_view dir_name, std::string_view file) const {
        std::FILE* f = std::fopen((dir(dir_name) / file).c_str(), "wb");
        if (f) std::fclose(f);
    }

    fs::path path;

  private:
    static int& counter() {
        static int n = 0;
        return n;
    }
};

}  // namespace display_test
