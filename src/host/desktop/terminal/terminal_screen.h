// The terminal as the text display.
//
// Brings a terminal up to date with the visual text page of the adapter using ANSI escape
// sequences, writing only the cells that changed since the last update. The 16 text colours
// become the terminal's 16 colours (attribute 07h, the start-up grey on black, is drawn in
// the terminal's own default colours); a change of the visual page redraws every cell in
// place (the terminal's screen is jox's own while it runs, see Tty). The text cursor follows the
// adapter's position, visibility and shape (a shape of two scan lines or fewer is an underline, a
// taller one a block). Cells beyond the terminal's size are not drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/video.h"

namespace desktop {

class TerminalScreen {
  public:
    // The escape sequences that bring the terminal from what was last drawn to the visual
    // page of `video` (a text mode), on a terminal of `columns` x `rows`. Empty when
    // nothing changed.
    std::string update(const pc::VideoAdapter& video, int columns, int rows);
    // The sequences that leave the terminal's modes as they were found: default colours
    // and cursor shape, cursor shown.
    std::string restore() const;
    // Forget what was drawn: the next update draws every cell.
    void invalidate();

  private:
    struct Shadow {
        std::vector<pc::TextCell> cells;
        int columns = 0;
        int rows = 0;
    };
    void draw_cells(const pc::VideoAdapter& video, Shadow& shadow, int columns, int rows,
                    std::string& out);
    void move_to(int row, int column, std::string& out);
    void set_attr(std::uint8_t attr, std::string& out);

    Shadow shadow_;
    int page_ = 0;  // the visual page drawn
    int term_columns_ = 0;
    int term_rows_ = 0;
    int at_row_ = -1;  // where the terminal's cursor stands; -1: unknown
    int at_column_ = -1;
    int attr_ = -1;  // the attribute the terminal draws in; -1: unknown
    bool cursor_shown_ = true;
    int cursor_row_ = -1;
    int cursor_column_ = -1;
    int cursor_style_ = 0;  // DECSCUSR style last sent; 0: the terminal's default
    bool shape_changed_ = false;
    std::uint16_t first_shape_ = 0;
    bool have_first_shape_ = false;
};

// An attribute's SGR parameters (without the escape and the final "m").
std::string sgr_for_attr(std::uint8_t attr);

}  // namespace desktop
