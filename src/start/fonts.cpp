// Finding the directory of the font files and registering them: the marker file ROMAN.FON
// on the current directory, JOX and PATH; then the program's own directory, the current
// directory, and last a directory the user types.
#include "start/fonts.h"

#include "app/run_settings.h"
#include "app/startup_state.h"
#include "gfx/gfx.h"
#include "pc/seam.h"
#include "screens/exits.h"
#include "start/read_line.h"

std::string font_pattern;
std::string found_path;

void reset_font_search() {
    font_pattern.clear();
    found_path.clear();
}

namespace {

constexpr std::string_view MARKER_FILE = "ROMAN.FON";
constexpr std::string_view FONT_FILES = "*.FON";
constexpr std::string_view TYPED_FONT_FILES = "\\*.FON";
constexpr std::string_view PROMPT_FIRST =
    "  JOX! v2.2\n\n  Unable to locate the font files (*.FON)";
constexpr std::string_view PROMPT_SECOND =
    "\n  Enter full path where .FON files are located -\n  Path: ";
constexpr std::string_view FAILURE_PAGE =
    "  JOX! v2.2\n\n  Error: can't register fonts.  Aborting!\n\n  Press any key. ";
constexpr std::uint16_t PAGE_CURSOR_SHAPE = 0x0707;

bool is_separator(char c) {
    return c == '/' || c == '\\' || c == ':';
}

// The text up to and including its last backslash; empty without one.
std::string directory_of(std::string_view path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool registered(std::string_view pattern) {
    return gfx_register_fonts(pattern) > 0;
}

void page_colours() {
    if (startup_state.video_info.colours > 2) {
        gfx_set_text_colour(15);
        gfx_set_background(1);
    }
}

void show_page_cursor() {
    gfx_set_cursor_shape(PAGE_CURSOR_SHAPE);
    gfx_show_cursor(1);
}

}  // namespace

std::string search_path_list(std::string_view file_name, std::string_view variable) {
    if (pc::dos::file_exists(file_name)) {
        std::string path = pc::dos::current_directory();
        if (path.empty() || path.back() != '\\') {
            path += '\\';
        }
        path += file_name;
        return path;
    }
    const std::optional<std::string> value = pc::dos::getenv(variable);
    if (!value) {
        return {};
    }
    std::string_view rest = *value;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string path(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // An empty element (";;", or a ";" at either end) names no directory.
        if (path.empty()) {
            continue;
        }
        if (!is_separator(path.back())) {
            path += '\\';
        }
        path += file_name;
        if (pc::dos::file_exists(path)) {
            return path;
        }
    }
    return {};
}

void locate_font_directory(std::string_view program_path) {
    found_path = search_path_list(MARKER_FILE, "JOX");
    if (found_path.empty()) {
        found_path = search_path_list(MARKER_FILE, "PATH");
    }
    font_pattern = directory_of(found_path.empty() ? program_path : std::string_view(found_path));
    // A directory too long for the pattern is not used: the current directory is tried.
    if (font_pattern.size() + FONT_FILES.size() > FONT_PATTERN_MAX) {
        font_pattern.clear();
    }
    font_pattern += FONT_FILES;
}

void register_fonts_or_prompt() {
    const StartupState& ss = startup_state;
    if (registered(font_pattern)) {
        return;
    }
    font_pattern = FONT_FILES;
    if (registered(font_pattern)) {
        return;
    }

    // The prompt page.
    page_colours();
    gfx_clear_screen(0);
    gfx_out_text(PROMPT_FIRST);
    gfx_out_text(PROMPT_SECOND);
    show_page_cursor();
    read_line(font_pattern);
    gfx_set_cursor_shape(ss.saved_cursor_shape);
    font_pattern += TYPED_FONT_FILES;
    gfx_clear_screen(0);
    if (registered(font_pattern)) {
        return;
    }

    // The failure page.
    page_colours();
    gfx_clear_screen(0);
    gfx_out_text(FAILURE_PAGE);
    show_page_cursor();
    pc::bios_key_read(static_cast<std::uint8_t>(run_settings.kbd_read_fn));
    gfx_set_cursor_shape(ss.saved_cursor_shape);
    if (ss.video_info.colours > 2) {
        gfx_set_text_colour(ss.saved_text_colour);
        gfx_set_background(ss.saved_background);
    }
    gfx_clear_screen(0);
    exit_program(1);
}
