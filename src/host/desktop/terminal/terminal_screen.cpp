#include "host/desktop/terminal/terminal_screen.h"

#include <algorithm>
#include <array>

#include "pc/trace.h"

namespace desktop {

namespace {

// Adapter colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4).
constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint8_t kDefaultAttr = 0x07;

void append_int(std::string& out, int v) {
    out += std::to_string(v);
}

// DECSCUSR style of a cursor shape: 4 steady underline, 2 steady block, 0 hidden.
int cursor_style(std::uint16_t shape) {
    const int start = (shape >> 8) & 0x1F;
    const int end = shape & 0x1F;
    if ((shape & 0x2000) != 0 || start > end) return 0;
    return end - start >= 3 ? 2 : 4;
}

}  // namespace

std::string sgr_for_attr(std::uint8_t attr) {
    if (attr == kDefaultAttr) return "0";
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    std::string s = "0;";
    append_int(s, (fg >= 8 ? 90 : 30) + kAnsi[static_cast<std::size_t>(fg & 7)]);
    s += ';';
    append_int(s, 40 + kAnsi[static_cast<std::size_t>(bg)]);
    if ((attr & 0x80) != 0) s += ";5";
    return s;
}

void TerminalScreen::invalidate() {
    shadow_ = {};
    at_row_ = at_column_ = -1;
    attr_ = -1;
    cursor_row_ = cursor_column_ = -1;
}

void TerminalScreen::move_to(int row, int column, std::string& out) {
    if (row == at_row_ && column == at_column_) return;
    out += "\x1b[";
    append_int(out, row + 1);
    out += ';';
    append_int(out, column + 1);
    out += 'H';
    at_row_ = row;
    at_column_ = column;
}

void TerminalScreen::set_attr(std::uint8_t attr, std::string& out) {
    if (attr_ == attr) return;
    out += "\x1b[";
    out += sgr_for_attr(attr);
    out += 'm';
    attr_ = attr;
}

void TerminalScreen::draw_cells(const pc::VideoAdapter& video, Shadow& shadow, int columns,
                                int rows, std::string& out) {
    const auto& mode = video.mode();
    const auto cells = video.cells(video.visual_page());
    if (shadow.columns != mode.columns || shadow.rows != mode.rows) {
        shadow.columns = mode.columns;
        shadow.rows = mode.rows;
        // Attribute FFh with character 0 stands for "not drawn yet".
        shadow.cells.assign(cells.size(), pc::TextCell{0, 0xFF});
    }
    const int draw_rows = std::min(rows, mode.rows);
    const int draw_columns = std::min(columns, mode.columns);
    for (int r = 0; r < draw_rows; ++r) {
        for (int c = 0; c < draw_columns; ++c) {
            const auto i = static_cast<std::size_t>(r * mode.columns + c);
            const pc::TextCell cell = cells[i];
            pc::TextCell& seen = shadow.cells[i];
            if (seen.ch == cell.ch && seen.attr == cell.attr) continue;
            move_to(r, c, out);
            set_attr(cell.attr, out);
            pc::append_cp437_utf8(out, cell.ch);
            seen = cell;
            // After the last column the terminal waits to wrap: the position is not c + 1.
            if (c + 1 >= columns) {
                at_row_ = at_column_ = -1;
            } else {
                ++at_column_;
            }
        }
    }
}

std::string TerminalScreen::update(const pc::VideoAdapter& video, int columns, int rows) {
    std::string out;
    if (columns <= 0 || rows <= 0) return out;
    if (columns != term_columns_ || rows != term_rows_) {
        // A new terminal size: start over on a cleared screen.
        const bool first = term_columns_ == 0;
        term_columns_ = columns;
        term_rows_ = rows;
        invalidate();
        if (!first) out += "\x1b[0m\x1b[2J";
    }
    if (video.visual_page() != page_) {
        // Another page: drawn over the one shown, every cell.
        page_ = video.visual_page();
        shadow_ = {};
    }

    std::string cells;
    draw_cells(video, shadow_, columns, rows, cells);

    const bool visible = video.cursor_visible && cursor_style(video.cursor_shape) != 0;
    const bool hide_while_drawing = !cells.empty() && cursor_shown_;
    if (hide_while_drawing) out += "\x1b[?25l";
    out += cells;

    if (!have_first_shape_) {
        first_shape_ = video.cursor_shape;
        have_first_shape_ = true;
    }
    if (video.cursor_shape != first_shape_) shape_changed_ = true;
    if (shape_changed_ && visible) {
        // The shape found at start is left to the terminal; a changed one is drawn, and
        // the start-up shape again gives the terminal its own.
        const int style = video.cursor_shape == first_shape_ ? 0 : cursor_style(video.cursor_shape);
        if (style != cursor_style_) {
            out += "\x1b[";
            append_int(out, style);
            out += " q";
            cursor_style_ = style;
        }
    }
    const int row = std::clamp(video.cursor_row, 0, rows - 1);
    const int column = std::clamp(video.cursor_column, 0, columns - 1);
    if (row != cursor_row_ || column != cursor_column_ || !cells.empty()) {
        move_to(row, column, out);
        cursor_row_ = row;
        cursor_column_ = column;
    }
    if (visible && (!cursor_shown_ || hide_while_drawing)) {
        out += "\x1b[?25h";
    }
    if (!visible && cursor_shown_ && !hide_while_drawing) out += "\x1b[?25l";
    cursor_shown_ = visible;
    return out;
}

std::string TerminalScreen::restore() const {
    std::string out = "\x1b[0m";
    if (cursor_style_ != 0) out += "\x1b[0 q";
    out += "\x1b[?25h";
    // The shell's prompt starts on a line of its own.
    if (cursor_column_ > 0) out += "\r\n";
    return out;
}

}  // namespace desktop
