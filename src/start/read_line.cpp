// The path prompt's line editor: one line typed at the cursor with echo, Backspace, Esc or
// Ctrl+E to clear, Enter to end (the caller's default on an empty line), and the screen
// saver after a minute without a key. Keys come from the BIOS buffer and the DOS console.
#include "start/read_line.h"

#include <algorithm>
#include <cstdint>

#include "app/common.h"
#include "app/run_settings.h"
#include "gfx/gfx.h"
#include "pc/seam.h"
#include "screens/saver.h"

namespace {

constexpr char KEY_ENTER = 13;
constexpr char KEY_LINE_FEED = 10;
constexpr char KEY_BACKSPACE = 8;
constexpr char KEY_ESC = 27;
constexpr char KEY_CTRL_E = 5;

bool key_waiting() {
    return pc::bios_key_status(static_cast<std::uint8_t>(run_settings.kbd_status_fn)).has_value();
}

// One console character; an extended key (0, then its scan code) gives its scan code.
char read_key() {
    std::uint8_t c = pc::dos::console_read();
    if (c == 0) {
        c = pc::dos::console_read();
    }
    return static_cast<char>(c);
}

// Waits for a key, running the screen saver after more than 60 seconds without one.
void wait_for_key() {
    gfx_show_cursor(1);
    std::int32_t idle_origin = clock_ms();
    for (;;) {
        if (key_waiting()) {
            return;
        }
        const std::int32_t now = clock_ms();
        if (key_waiting()) {
            continue;
        }
        if (idle_expired(idle_origin, now)) {
            gfx_show_cursor(0);
            run_screen_saver();
            idle_origin = clock_ms();
            // The key that ended the saver is thrown away.
            if (pc::dos::console_status()) {
                read_key();
            }
            gfx_show_cursor(1);
        }
    }
}

// The cell `count` characters after the field's start: the field runs on past the right
// edge onto the next row, as the echoed characters do.
TextPosition field_cell(const TextPosition& start, std::size_t count, int columns, int rows) {
    const int offset = start.column - 1 + static_cast<int>(count);
    const int row = std::min(start.row + offset / columns, rows);
    return {static_cast<std::int16_t>(row), static_cast<std::int16_t>(offset % columns + 1)};
}

void set_position(const TextPosition& p) {
    gfx_set_text_position(p.row, p.column);
}

}  // namespace

void read_line(std::string& text) {
    const TextPosition start = gfx_get_text_position();
    const VideoInfo info = gfx_get_video_info();
    const int columns = std::max<int>(info.text_columns, 1);
    const int rows = std::max<int>(info.text_rows, 1);
    const auto cell = [&](std::size_t count) { return field_cell(start, count, columns, rows); };
    std::string line;
    bool ended = false;

    while (line.size() < READ_LINE_MAX && !ended) {
        wait_for_key();
        const char c = read_key();
        gfx_show_cursor(0);

        switch (c) {
            case KEY_ESC:
            case KEY_CTRL_E:
                // The field is blanked as far as the line reached, so the empty line shows.
                set_position(start);
                if (!line.empty()) {
                    gfx_out_text(std::string(line.size(), ' '));
                    set_position(start);
                }
                line.clear();
                text.clear();
                break;
            case KEY_BACKSPACE:
                if (!line.empty()) {
                    line.pop_back();
                    set_position(cell(line.size()));
                    gfx_out_text(" ");
                    set_position(cell(line.size()));
                }
                break;
            case KEY_ENTER:
            case KEY_LINE_FEED:
                if (line.empty() && !text.empty()) {
                    line = text;
                }
                ended = true;
                break;
            default:
                line += c;
                gfx_out_text(std::string_view(&c, 1));
                break;
        }
    }

    // The line is a text: a character 0 in it ends it.
    text = line.substr(0, line.find('\0'));
    set_position(cell(text.size()));
    if (text.size() < READ_LINE_MAX) {
        gfx_out_text(std::string(READ_LINE_MAX - text.size(), ' '));
    }
}
