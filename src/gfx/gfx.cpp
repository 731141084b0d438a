// The graphics library's drawing side: modes, colours, text in the adapter's cell font,
// lines, rectangles, images and pages. The font calls are in gfx_font.cpp.
//
// Time: every call is one pc::video(n) seam call, where n is the number of pixels it
// touches (text cells in text modes; for text in a graphics mode, the pixels of the
// glyph cells). The machine charges 1 us a call and 50 ns for each of the n (pc/clock.h):
// clearing a 640x480 screen costs about 15 ms, a 7x7 spark about 3.5 us.
//
// Coordinates of any 16-bit value are clipped: nothing is written outside the page.
#include "gfx/gfx.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

#include "gfx/gfx_detail.h"
#include "pc/le_bytes.h"
#include "pc/seam.h"

namespace {

using pc::ModeInfo;
using pc::VideoAdapter;

// VideoInfo.adapter and VideoInfo.monitor values.
enum AdapterCode : std::int16_t {
    ADAPTER_NONE = 0,
    ADAPTER_MONO = 1,
    ADAPTER_CGA = 2,
    ADAPTER_EGA = 4,
    ADAPTER_VGA = 8,
    ADAPTER_HERCULES = 32,
};
enum MonitorCode : std::int16_t {
    MONITOR_NONE = 0,
    MONITOR_MONO = 1,
    MONITOR_COLOUR = 2,
    MONITOR_ENHANCED = 4,
    MONITOR_ANALOG_COLOUR = 16,
};

// The library's globals (gfx_reset puts them back).
struct GfxState {
    // Both stay within the screen as counted from 1; the adapter's own cursor counts from 0, so
    // move_cursor takes 1 off each.
    std::int16_t text_row = 1;  // 1-based
    std::int16_t text_column = 1;
    // Kept exactly as the caller gave it. The users mask it: text_attribute takes the low five
    // bits, put_char in a graphics mode the low four.
    std::int16_t text_colour = 7;
    std::int32_t background = 0;
    // Stays empty until current_colour first needs it or gfx_set_video_mode sets it.
    std::optional<std::int16_t> colour;  // none yet: the mode's highest
    std::uint16_t line_pattern = 0xFFFF;
    // The drawing position, in pixels. It may lie off the screen, since clipping happens only when
    // pixels are plotted.
    int x = 0;
    int y = 0;
};

// One state serves all pages: changing the active page keeps the text position, the colours and
// the drawing position.
GfxState state;

// The adapter without a seam call (for looking before the call's own pc::video).
const VideoAdapter& adapter() {
    return pc::video_state();
}

std::int16_t highest_colour(const ModeInfo& m) {
    // A text mode gives 15 whatever its colours field says; a 4-colour graphics mode gives 3.
    return m.text ? std::int16_t{15} : static_cast<std::int16_t>(m.colours - 1);
}

std::int16_t current_colour() {
    // The first use fixes the colour, so even a getter can change the state here. Later calls
    // return the stored number, which pixel_value brings into range if the mode has fewer colours.
    if (!state.colour) state.colour = highest_colour(adapter().mode());
    return *state.colour;
}

// A colour number as a pixel value of the mode: a number beyond the mode's colours is
// drawn in its highest, so that what the program draws in colour 2 (the title, the
// saver) still shows on a 2-colour screen.
std::uint8_t pixel_value(const ModeInfo& m, std::int32_t colour) {
    // Negative numbers go to the highest colour too, not to 0. With 2 colours, both 2 and -1
    // become 1.
    if (colour < 0 || colour >= m.colours) colour = m.colours - 1;
    return static_cast<std::uint8_t>(colour);
}

std::uint8_t text_attribute() {
    const auto fg = static_cast<unsigned>(state.text_colour);
    const auto bg = static_cast<unsigned>(state.background);
    // Background goes to bits 4-6, the low four bits of the foreground to bits 0-3, and foreground
    // bit 4 moves up to bit 7. Text colour 30 on background 1 gives 16 + 14 + 128 = 158 (9Eh).
    return static_cast<std::uint8_t>(((bg & 7u) << 4) | (fg & 15u) | ((fg & 16u) << 3));
}

std::uint32_t page_size(const ModeInfo& m) {
    // The size of one page in the unit pc::video charges for: cells in a text mode (80 x 25 is
    // 2000), pixels otherwise.
    return m.text ? static_cast<std::uint32_t>(m.columns * m.rows)
                  : static_cast<std::uint32_t>(m.width_px * m.height_px);
}

// Plot into the active page, clipped.
void put_pixel(VideoAdapter& v, std::int64_t x, std::int64_t y, std::uint8_t value) {
    const ModeInfo& m = v.mode();
    // The test has to come before the index is formed: a negative coordinate cast to size_t would
    // become a huge offset. The coordinates are 64-bit so that sums made by the callers do not
    // wrap before they are tested.
    if (m.text || x < 0 || y < 0 || x >= m.width_px || y >= m.height_px) return;
    auto page = v.pixels(v.active_page());
    // One byte per pixel, row after row: in a page 320 wide, (10, 2) is element 2 * 320 + 10 =
    // 650.
    page[static_cast<std::size_t>(y) * static_cast<std::size_t>(m.width_px) +
         static_cast<std::size_t>(x)] = value;
}

bool on_screen(const ModeInfo& m, std::int64_t x, std::int64_t y) {
    // Must agree with the test in put_pixel, so that the count charged matches the positions that
    // can be plotted.
    return !m.text && x >= 0 && y >= 0 && x < m.width_px && y < m.height_px;
}

// Walk a line from its left end (its top end when vertical), calling step(x, y, i) for
// its i-th pixel. Bresenham over the whole line; clipping is the caller's.
template <typename Step>
void walk_line(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, Step step) {
    // Both coordinates are swapped together, so the line keeps its shape and only the direction
    // changes. A line therefore gets the same pixels and the same pattern whichever end the caller
    // names first.
    if (x1 > x2 || (x1 == x2 && y1 > y2)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const std::int64_t dx = x2 - x1;
    // After the swap dx is never negative, so x only ever steps by +1; the vertical direction is
    // carried by sy alone.
    const std::int64_t dy = std::abs(y2 - y1);
    const std::int64_t sy = y1 < y2 ? 1 : -1;
    std::int64_t err = dx - dy;
    std::int64_t x = x1;
    std::int64_t y = y1;
    for (std::int64_t i = 0;; ++i) {
        // The step comes before the end test, so both ends are included and a line from a point to
        // itself gives one pixel.
        step(x, y, i);
        if (x == x2 && y == y2) break;
        // Taken once, so both tests below see the error from before this step. From (0,0) to
        // (3,1), err starts at 2: e2 = 4 moves x only, e2 = 2 moves x and y, e2 = 6 moves x only,
        // giving (0,0), (1,0), (2,1), (3,1).
        const std::int64_t e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += 1;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

std::uint32_t pixels_on_line(const ModeInfo& m, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                             std::int64_t y2) {
    std::uint32_t n = 0;
    // A dry run of the same walk that draws the line, needed because pc::video wants the count
    // before anything is drawn. Pixels that fall in a gap of the pattern are counted as well.
    walk_line(x1, y1, x2, y2, [&](std::int64_t x, std::int64_t y, std::int64_t) {
        n += on_screen(m, x, y) ? 1u : 0u;
    });
    return n;
}

void patterned_line(VideoAdapter& v, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                    std::int64_t y2, std::uint16_t pattern, std::uint8_t value) {
    walk_line(x1, y1, x2, y2, [&](std::int64_t x, std::int64_t y, std::int64_t i) {
        // The pattern repeats every 16 pixels, bit 15 first: FF00h draws pixels 0-7, skips 8-15
        // and draws again from 16. Skipped pixels keep what was on the page. Because i also counts
        // pixels off the screen, clipping does not shift the pattern.
        if (pattern & (0x8000u >> (i % 16))) put_pixel(v, x, y, value);
    });
}

// The rectangle's corners in order, clipped to the screen; false when nothing is left.
struct Box {
    // Both corners belong to the box, so its width is x2 - x1 + 1.
    std::int64_t x1, y1, x2, y2;
};
std::optional<Box> clip_box(const ModeInfo& m, Box b) {
    if (m.text) return std::nullopt;
    // On a 640-pixel-wide screen, x from -5 to 10 becomes 0 to 10, while 700 to 750 becomes 700 to
    // 639. The crossed pair is how a box wholly off the screen is recognised below.
    Box c{std::max(b.x1, std::int64_t{0}), std::max(b.y1, std::int64_t{0}),
          std::min(b.x2, std::int64_t{m.width_px} - 1),
          std::min(b.y2, std::int64_t{m.height_px} - 1)};
    if (c.x1 > c.x2 || c.y1 > c.y2) return std::nullopt;
    return c;
}

Box ordered(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    // Widening to 64 bits here lets later sums such as x2 - x1 + 1 reach 65536 without overflow.
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// --- text in the adapter's font ---------------------------------------------------------

void move_cursor(VideoAdapter& v) {
    // In graphics modes the position lives only in the state, and the adapter's cursor is left
    // alone.
    if (!v.mode().text) return;
    v.cursor_row = state.text_row - 1;
    v.cursor_column = state.text_column - 1;
    v.touch();
}

void scroll_up(VideoAdapter& v) {
    const ModeInfo& m = v.mode();
    if (m.text) {
        auto cells = v.cells(v.active_page());
        const auto width = static_cast<std::size_t>(m.columns);
        // Source and destination overlap; a forward copy is right because the destination starts
        // before the source.
        std::copy(cells.begin() + static_cast<std::ptrdiff_t>(width), cells.end(), cells.begin());
        // The new bottom row takes the colours in force now, not those of the text that moved up.
        std::fill(cells.end() - static_cast<std::ptrdiff_t>(width), cells.end(),
                  pc::TextCell{' ', text_attribute()});
    } else {
        auto pixels = v.pixels(v.active_page());
        const auto band =
            static_cast<std::size_t>(m.width_px) * static_cast<std::size_t>(m.cell_height);
        // Only the pixel lines covered by whole text rows move. With 350 lines and 43 rows of 8,
        // used covers 344 lines and the last 6 stay as they are.
        const auto used = band * static_cast<std::size_t>(m.rows);
        std::copy(pixels.begin() + static_cast<std::ptrdiff_t>(band),
                  pixels.begin() + static_cast<std::ptrdiff_t>(used), pixels.begin());
        std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(used - band),
                  pixels.begin() + static_cast<std::ptrdiff_t>(used),
                  pixel_value(m, state.background));
    }
}

void next_line(VideoAdapter& v) {
    state.text_column = 1;
    // On the last row the row number stays and the contents move up instead, so text_row never
    // passes the mode's rows.
    if (state.text_row < v.mode().rows) {
        ++state.text_row;
    } else {
        scroll_up(v);
    }
}

void put_char(VideoAdapter& v, unsigned char c) {
    const ModeInfo& m = v.mode();
    // Relies on the position being on the screen: the text branch below indexes the cells without
    // a check. gfx_out_text clamps the position before its first call.
    const int row = state.text_row - 1;
    const int column = state.text_column - 1;
    if (m.text) {
        v.cells(v.active_page())[static_cast<std::size_t>(row * m.columns + column)] =
            pc::TextCell{c, text_attribute()};
    } else {
        const pc::CellFont& font = pc::cell_font(m.cell_height);
        // Only four bits are used here: the bit that text_attribute moves to bit 7 has no effect
        // in graphics modes.
        const std::uint8_t fg = pixel_value(m, state.text_colour & 15);
        const std::uint8_t bg = pixel_value(m, state.background);
        const std::int64_t left = std::int64_t{column} * font.width_px;
        const std::int64_t top = std::int64_t{row} * font.height_px;
        // Every pixel of the cell is written, foreground or background, so a character fully
        // replaces what was under it.
        for (int y = 0; y < font.height_px; ++y)
            for (int x = 0; x < font.width_px; ++x)
                put_pixel(v, left + x, top + y, font.pixel(c, x, y) ? fg : bg);
    }
    // The wrap happens as soon as the last column is written, not before the next character. A
    // character in the bottom right cell therefore scrolls the screen at once, and a newline after
    // an exactly full row leaves an empty row.
    if (state.text_column < m.columns) {
        ++state.text_column;
    } else {
        next_line(v);
    }
}

// --- images -----------------------------------------------------------------------------
// A saved image: a 12-byte header, then the rows top to bottom, each row packed at the
// mode's bits per pixel (leftmost pixel in the high bits) and padded to a whole byte.
//   bytes 0-1  'J' 'I'        bytes 2  bits per pixel     byte 3  0
//   bytes 4-7  width (LE)     bytes 8-11 height (LE)
constexpr std::size_t kImageHeader = 12;

std::int64_t row_bytes(std::int64_t width, int bits) {
    // Adding 7 rounds up to a whole byte: 9 pixels at 1 bit take (9 + 7) / 8 = 2 bytes, 10 pixels
    // at 4 bits take 47 / 8 = 5.
    return (width * bits + 7) / 8;
}

std::int64_t image_bytes(std::int64_t width, std::int64_t height, int bits) {
    // Worked in 64 bits, since the largest rectangle overflows 32. A 20 x 10 image at 4 bits needs
    // 12 + 10 * 10 = 112 bytes.
    return static_cast<std::int64_t>(kImageHeader) + height * row_bytes(width, bits);
}

struct ImageShape {
    std::int64_t width;
    std::int64_t height;
};

// The shape of a saved image fit for this mode, or nothing for a bad buffer.
std::optional<ImageShape> read_image_header(const ModeInfo& m, std::span<const std::uint8_t> in) {
    // The length is tested first because the lines below read all 12 header bytes.
    if (m.text || in.size() < kImageHeader) return std::nullopt;
    if (in[0] != 'J' || in[1] != 'I' || in[2] != m.bits_per_pixel || in[3] != 0)
        return std::nullopt;
    const ImageShape shape{pc::load_le32(in, 4), pc::load_le32(in, 8)};
    // 65536 is the widest span two 16-bit coordinates can give (-32768 to 32767), so any size
    // gfx_get_image writes passes. The limit also keeps the product in image_bytes far from
    // overflow.
    if (shape.width < 1 || shape.height < 1 || shape.width > 65536 || shape.height > 65536)
        return std::nullopt;
    // A longer buffer is accepted and its tail ignored. This check is what lets gfx_put_image take
    // row subspans without testing each one.
    if (image_bytes(shape.width, shape.height, m.bits_per_pixel) >
        static_cast<std::int64_t>(in.size()))
        return std::nullopt;
    return shape;
}

std::int16_t clamp16(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    // std::clamp needs lo <= hi, so the mode must have at least one row and one column; both
    // bounds must also fit 16 bits for the cast to keep the value.
    return static_cast<std::int16_t>(std::clamp(v, lo, hi));
}

}  // namespace

// --- modes ------------------------------------------------------------------------------

std::int16_t gfx_set_video_mode(std::int16_t mode) {
    // Looked up before the seam call, so that a mode this adapter does not have is charged for no
    // pixels.
    const bool settable = mode == -1 || VideoAdapter::describe(adapter().kind(), mode) != nullptr;
    std::uint32_t touched = 0;
    if (settable) {
        const ModeInfo m =
            mode == -1 ? VideoAdapter::start_description(adapter().kind(), adapter().start_mode())
                       : *VideoAdapter::describe(adapter().kind(), mode);
        // The charge is for a page of the mode about to be set, not of the current one.
        touched = page_size(m);
    }
    VideoAdapter& v = pc::video(touched);
    // A mode that failed the lookup never reaches set_mode.
    const bool ok = settable && v.set_mode(mode);
    pc::trace_event("mode", {{"mode", int{mode}}, {"ok", ok}});
    // On failure the drawing state stays as it was; the attempt has still been charged and traced.
    if (!ok) return 0;
    const ModeInfo& m = v.mode();
    state.text_row = 1;
    state.text_column = 1;
    state.text_colour = 7;
    state.background = 0;
    // Set outright, so a colour chosen in the previous mode does not carry over.
    state.colour = highest_colour(m);
    state.line_pattern = 0xFFFF;
    state.x = 0;
    state.y = 0;
    move_cursor(v);
    // The row count doubles as the success value, which is why 0 can stand for failure.
    return static_cast<std::int16_t>(m.rows);
}

VideoInfo gfx_get_video_info() {
    VideoAdapter& v = pc::video(0);
    const ModeInfo& m = v.mode();
    VideoInfo info;
    info.x_pixels = static_cast<std::int16_t>(m.text ? 0 : m.width_px);
    info.y_pixels = static_cast<std::int16_t>(m.text ? 0 : m.height_px);
    info.text_columns = static_cast<std::int16_t>(m.columns);
    info.text_rows = static_cast<std::int16_t>(m.rows);
    info.colours = static_cast<std::int16_t>(m.colours);
    info.bits_per_pixel = static_cast<std::int16_t>(m.bits_per_pixel);
    info.pages = static_cast<std::int16_t>(m.pages);
    info.mode = static_cast<std::int16_t>(m.mode);
    // Both EGA kinds report the same codes, and so do both Hercules kinds, so a caller cannot tell
    // them apart by adapter or monitor.
    switch (v.kind()) {
        case pc::AdapterKind::vga:
            info.adapter = ADAPTER_VGA;
            info.monitor = MONITOR_ANALOG_COLOUR;
            break;
        case pc::AdapterKind::ega:
        case pc::AdapterKind::ega64:
            info.adapter = ADAPTER_EGA;
            info.monitor = MONITOR_ENHANCED;
            break;
        case pc::AdapterKind::cga:
            info.adapter = ADAPTER_CGA;
            info.monitor = MONITOR_COLOUR;
            break;
        case pc::AdapterKind::hercules:
        case pc::AdapterKind::hercules_nodriver:
            info.adapter = ADAPTER_HERCULES;
            info.monitor = MONITOR_MONO;
            break;
        case pc::AdapterKind::mono:
            info.adapter = ADAPTER_MONO;
            info.monitor = MONITOR_MONO;
            break;
        case pc::AdapterKind::none:
            info.adapter = ADAPTER_NONE;
            info.monitor = MONITOR_NONE;
            break;
    }
    info.memory = static_cast<std::int16_t>(VideoAdapter::memory_kb(v.kind()));
    return info;
}

// Every area is the whole screen: the library keeps no smaller window or viewport.
void gfx_clear_screen(std::int16_t /*area*/) {
    // The size comes from the adapter without a seam call, so clearing counts as one call.
    VideoAdapter& v = pc::video(page_size(adapter().mode()));
    const ModeInfo& m = v.mode();
    if (m.text) {
        auto cells = v.cells(v.active_page());
        std::fill(cells.begin(), cells.end(), pc::TextCell{' ', text_attribute()});
    } else {
        auto pixels = v.pixels(v.active_page());
        // A background number beyond the mode's colours clears to the highest colour, not to 0.
        std::fill(pixels.begin(), pixels.end(), pixel_value(m, state.background));
    }
    // Only the text position goes home; the colours, the drawing position and the line pattern are
    // kept.
    state.text_row = 1;
    state.text_column = 1;
    move_cursor(v);
    v.touch();
    pc::trace_event("clear");
}

// --- colours and text -------------------------------------------------------------------

std::int16_t gfx_set_colour(std::int16_t colour) {
    pc::video(0);
    // Read through current_colour, so the very first call returns the mode's highest colour as the
    // previous one.
    const std::int16_t previous = current_colour();
    // Stored unchecked. gfx_get_colour gives back the same number, and only pixel_value limits it,
    // at drawing time.
    state.colour = colour;
    pc::trace_event("colour", {{"value", int{colour}}});
    return previous;
}

std::int16_t gfx_get_colour() {
    pc::video(0);
    return current_colour();
}

std::int16_t gfx_set_text_colour(std::int16_t colour) {
    pc::video(0);
    const std::int16_t previous = state.text_colour;
    state.text_colour = colour;
    pc::trace_event("textcolour", {{"value", int{colour}}});
    return previous;
}

std::int16_t gfx_get_text_colour() {
    pc::video(0);
    return state.text_colour;
}

std::int32_t gfx_set_background(std::int32_t colour) {
    pc::video(0);
    const std::int32_t previous = state.background;
    // All 32 bits are kept, though text_attribute uses only the low three and pixel_value limits
    // the number to the mode's colours.
    state.background = colour;
    pc::trace_event("background", {{"value", std::int64_t{colour}}});
    return previous;
}

std::int32_t gfx_get_background() {
    pc::video(0);
    return state.background;
}

// Rows and columns outside the screen are brought to its nearest edge.
TextPosition gfx_set_text_position(std::int16_t row, std::int16_t column) {
    VideoAdapter& v = pc::video(0);
    const TextPosition previous{state.text_row, state.text_column};
    // On a 25-row screen row 30 becomes 25 and row 0 becomes 1. The previous position was copied
    // above, before this overwrites it.
    state.text_row = clamp16(row, 1, v.mode().rows);
    state.text_column = clamp16(column, 1, v.mode().columns);
    move_cursor(v);
    return previous;
}

TextPosition gfx_get_text_position() {
    pc::video(0);
    return {state.text_row, state.text_column};
}

std::uint16_t gfx_set_cursor_shape(std::uint16_t shape) {
    VideoAdapter& v = pc::video(0);
    // The cursor's shape and visibility live in the adapter, not in the state here, so
    // reset_drawing does not put them back.
    const std::uint16_t previous = v.cursor_shape;
    v.cursor_shape = shape;
    v.touch();
    return previous;
}

std::uint16_t gfx_get_cursor_shape() {
    return pc::video(0).cursor_shape;
}

std::int16_t gfx_show_cursor(std::int16_t on) {
    VideoAdapter& v = pc::video(0);
    const std::int16_t previous = v.cursor_visible ? 1 : 0;
    v.cursor_visible = on != 0;
    v.touch();
    return previous;
}

void gfx_out_text(std::string_view text) {
    const ModeInfo& mode = adapter().mode();
    const std::uint32_t per_char =
        mode.text ? 1u : static_cast<std::uint32_t>(mode.cell_width * mode.cell_height);
    std::uint32_t written = 0;
    // Newlines cost nothing: "AB\nC" in 8 x 16 cells is 3 * 128 = 384 pixels.
    for (char c : text) written += c == '\n' ? 0u : per_char;
    VideoAdapter& v = pc::video(written);
    // The position always lies on the screen, even if the mode changed under the library.
    state.text_row = clamp16(state.text_row, 1, v.mode().rows);
    state.text_column = clamp16(state.text_column, 1, v.mode().columns);
    for (char c : text) {
        // Newline is the only control character; others, such as a tab or carriage return, go to
        // put_char like any letter.
        if (c == '\n') {
            next_line(v);
        } else {
            // The cast keeps character codes above 127 from turning negative where char is signed.
            put_char(v, static_cast<unsigned char>(c));
        }
    }
    // The cursor is placed once, after the whole string, rather than after each character.
    move_cursor(v);
    v.touch();
    pc::trace_event("text", {{"s", text}});
}

// --- lines, rectangles, images ----------------------------------------------------------

void gfx_move_to(std::int16_t x, std::int16_t y) {
    pc::video(0);
    state.x = x;
    state.y = y;
}

void gfx_line_to(std::int16_t x, std::int16_t y) {
    // The start is copied because the state is moved to the new end before the trace is written.
    const std::int64_t x1 = state.x;
    const std::int64_t y1 = state.y;
    VideoAdapter& v = pc::video(pixels_on_line(adapter().mode(), x1, y1, x, y));
    const std::int16_t colour = current_colour();
    patterned_line(v, x1, y1, x, y, state.line_pattern, pixel_value(v.mode(), colour));
    // The position moves even when no pixel was drawn, so a chain of calls continues correctly
    // across the screen's edge. In such a chain each line starts the pattern afresh at its own
    // left end.
    state.x = x;
    state.y = y;
    v.touch();
    pc::trace_event("line", {{"x1", static_cast<int>(x1)},
                             {"y1", static_cast<int>(y1)},
                             {"x2", int{x}},
                             {"y2", int{y}},
                             {"pattern", unsigned{state.line_pattern}},
                             {"colour", int{colour}}});
}

void gfx_set_line_pattern(std::uint16_t mask) {
    pc::video(0);
    state.line_pattern = mask;
}

// Control 3 fills the rectangle; any other value draws its border in the line pattern,
// each side from its left (or top) end.
void gfx_rectangle(std::int16_t control, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                   std::int16_t y2) {
    const bool fill = control == GFX_FILL_INTERIOR;
    const Box b = ordered(x1, y1, x2, y2);
    const ModeInfo& mode = adapter().mode();
    std::uint32_t touched = 0;
    if (fill) {
        if (auto c = clip_box(mode, b))
            touched = static_cast<std::uint32_t>((c->x2 - c->x1 + 1) * (c->y2 - c->y1 + 1));
    } else {
        // Each side includes both its corners, so corners count twice, just as they are visited
        // twice in drawing: (0,0) to (9,4) gives 10 + 10 + 5 + 5 = 30 for 26 different pixels.
        touched = pixels_on_line(mode, b.x1, b.y1, b.x2, b.y1) +
                  pixels_on_line(mode, b.x1, b.y2, b.x2, b.y2) +
                  pixels_on_line(mode, b.x1, b.y1, b.x1, b.y2) +
                  pixels_on_line(mode, b.x2, b.y1, b.x2, b.y2);
    }
    VideoAdapter& v = pc::video(touched);
    const std::int16_t colour = current_colour();
    const std::uint8_t value = pixel_value(v.mode(), colour);
    if (fill) {
        if (auto c = clip_box(v.mode(), b)) {
            auto pixels = v.pixels(v.active_page());
            const auto width = static_cast<std::size_t>(v.mode().width_px);
            for (std::int64_t y = c->y1; y <= c->y2; ++y) {
                auto row = pixels.subspan(static_cast<std::size_t>(y) * width);
                // The + 1 is there because x2 belongs to the box while the end given to std::fill
                // does not.
                std::fill(row.begin() + c->x1, row.begin() + c->x2 + 1, value);
            }
        }
    } else {
        // The pattern restarts on every side, so a corner is drawn if either of its two sides has
        // a set bit there.
        patterned_line(v, b.x1, b.y1, b.x2, b.y1, state.line_pattern, value);
        patterned_line(v, b.x1, b.y2, b.x2, b.y2, state.line_pattern, value);
        patterned_line(v, b.x1, b.y1, b.x1, b.y2, state.line_pattern, value);
        patterned_line(v, b.x2, b.y1, b.x2, b.y2, state.line_pattern, value);
    }
    v.touch();
    pc::trace_event("rect", {{"x1", int{x1}},
                             {"y1", int{y1}},
                             {"x2", int{x2}},
                             {"y2", int{y2}},
                             {"colour", int{colour}},
                             {"fill", fill}});
}

// Text modes have no images: 0. A size beyond 32 bits gives the largest 32-bit count,
// which no buffer can hold.
std::int32_t gfx_image_size(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    const ModeInfo& m = pc::video(0).mode();
    if (m.text) return 0;
    const Box b = ordered(x1, y1, x2, y2);
    const std::int64_t bytes = image_bytes(b.x2 - b.x1 + 1, b.y2 - b.y1 + 1, m.bits_per_pixel);
    // The full 65536 x 65536 span at 4 bits needs 2^31 + 12 bytes, just past the 32-bit limit, and
    // is cut to 2^31 - 1.
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(bytes, std::numeric_limits<std::int32_t>::max()));
}

// Pixels of the rectangle outside the screen are saved as 0.
void gfx_get_image(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                   std::span<std::uint8_t> buffer) {
    const ModeInfo& mode = adapter().mode();
    const Box b = ordered(x1, y1, x2, y2);
    const std::int64_t width = b.x2 - b.x1 + 1;
    const std::int64_t height = b.y2 - b.y1 + 1;
    // The size is worked out for the whole rectangle, including any part off the screen. If it
    // does not fit, the buffer is left untouched and only the trace tells of it.
    const bool ok = !mode.text && image_bytes(width, height, mode.bits_per_pixel) <=
                                      static_cast<std::int64_t>(buffer.size());
    std::uint32_t touched = 0;
    if (ok)
        if (auto c = clip_box(mode, b))
            touched = static_cast<std::uint32_t>((c->x2 - c->x1 + 1) * (c->y2 - c->y1 + 1));
    VideoAdapter& v = pc::video(touched);
    if (ok) {
        const ModeInfo& m = v.mode();
        const int bits = m.bits_per_pixel;
        buffer[0] = 'J';
        buffer[1] = 'I';
        buffer[2] = static_cast<std::uint8_t>(bits);
        buffer[3] = 0;
        pc::store_le32(buffer, 4, static_cast<std::uint32_t>(width));
        pc::store_le32(buffer, 8, static_cast<std::uint32_t>(height));
        const auto stride = static_cast<std::size_t>(row_bytes(width, bits));
        const auto body = buffer.subspan(kImageHeader, stride * static_cast<std::size_t>(height));
        // Needed because pixels are ORed in below, and because those off the screen are skipped
        // and must read as 0. Bytes of the buffer past the image are not changed.
        std::fill(body.begin(), body.end(), std::uint8_t{0});
        const auto pixels = v.pixels(v.active_page());
        // At 4 bits this is 15; it keeps a pixel value from spilling into its neighbour's bits.
        const auto mask = static_cast<unsigned>((1 << bits) - 1);
        if (auto c = clip_box(m, b)) {
            for (std::int64_t y = c->y1; y <= c->y2; ++y) {
                // Rows count from the unclipped top b.y1, so a rectangle partly above the screen
                // keeps its visible rows in their proper place.
                auto row = body.subspan(static_cast<std::size_t>(y - b.y1) * stride, stride);
                for (std::int64_t x = c->x1; x <= c->x2; ++x) {
                    const unsigned p =
                        pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m.width_px) +
                               static_cast<std::size_t>(x)] &
                        mask;
                    const auto bit =
                        static_cast<std::size_t>(x - b.x1) * static_cast<std::size_t>(bits);
                    // At 4 bits the third pixel starts at bit 8, so it goes to byte 1 with shift
                    // 4, the high half; the fourth starts at bit 12, same byte, shift 0. This
                    // works because a depth of 1, 2, 4 or 8 never splits a pixel between bytes.
                    const auto shift = static_cast<unsigned>(8 - bits - static_cast<int>(bit % 8));
                    row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (p << shift));
                }
            }
        }
    }
    pc::trace_event("image", {{"op", "get"},
                              {"x1", int{x1}},
                              {"y1", int{y1}},
                              {"x2", int{x2}},
                              {"y2", int{y2}},
                              {"ok", ok}});
}

// Action 3 replaces the pixels; a buffer that is not a saved image of this mode's depth,
// or shorter than its header says, and any other action are refused: nothing is drawn.
void gfx_put_image(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> buffer,
                   std::int16_t action) {
    const ModeInfo& mode = adapter().mode();
    // The header is read only for the accepted action, so a refused call does not look at the
    // buffer.
    const auto shape = action == GFX_PSET ? read_image_header(mode, buffer) : std::nullopt;
    std::uint32_t touched = 0;
    if (shape)
        if (auto c = clip_box(mode, {x, y, x + shape->width - 1, y + shape->height - 1}))
            touched = static_cast<std::uint32_t>((c->x2 - c->x1 + 1) * (c->y2 - c->y1 + 1));
    VideoAdapter& v = pc::video(touched);
    // These stay 0 when the image is refused, so the trace then shows x2 as x - 1 and y2 as y - 1.
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (shape) {
        width = shape->width;
        height = shape->height;
        const ModeInfo& m = v.mode();
        const int bits = m.bits_per_pixel;
        const auto stride = static_cast<std::size_t>(row_bytes(width, bits));
        const auto body = buffer.subspan(kImageHeader);
        auto pixels = v.pixels(v.active_page());
        const auto mask = static_cast<unsigned>((1 << bits) - 1);
        if (auto c = clip_box(m, {x, y, x + width - 1, y + height - 1})) {
            for (std::int64_t py = c->y1; py <= c->y2; ++py) {
                // The offset counts from the image's own top, so an image placed at y = -3 begins
                // with its fourth row at the top of the screen.
                const auto row = body.subspan(static_cast<std::size_t>(py - y) * stride, stride);
                for (std::int64_t px = c->x1; px <= c->x2; ++px) {
                    const auto bit =
                        static_cast<std::size_t>(px - x) * static_cast<std::size_t>(bits);
                    const auto shift = static_cast<unsigned>(8 - bits - static_cast<int>(bit % 8));
                    // The reverse of the packing in gfx_get_image: at 4 bits, byte A5h gives 10,
                    // then 5. Pixels of value 0 are written like the rest, so nothing underneath
                    // shows through.
                    pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(m.width_px) +
                           static_cast<std::size_t>(px)] =
                        static_cast<std::uint8_t>((row[bit / 8] >> shift) & mask);
                }
            }
        }
        v.touch();
    }
    pc::trace_event("image", {{"op", "put"},
                              {"x1", int{x}},
                              {"y1", int{y}},
                              {"x2", std::int64_t{x} + width - 1},
                              {"y2", std::int64_t{y} + height - 1},
                              {"ok", shape.has_value()}});
}

// --- pages ------------------------------------------------------------------------------

std::int16_t gfx_get_active_page() {
    return static_cast<std::int16_t>(pc::video(0).active_page());
}

std::int16_t gfx_get_visual_page() {
    return static_cast<std::int16_t>(pc::video(0).visual_page());
}

std::int16_t gfx_set_active_page(std::int16_t page) {
    VideoAdapter& v = pc::video(0);
    const int previous = v.active_page();
    // The previous page is read before the change, as afterwards it would be lost. Drawing calls
    // ask the adapter for the active page each time, so the new page takes effect from the next
    // one.
    return v.set_active_page(page) ? static_cast<std::int16_t>(previous) : std::int16_t{-1};
}

std::int16_t gfx_set_visual_page(std::int16_t page) {
    VideoAdapter& v = pc::video(0);
    const int previous = v.visual_page();
    return v.set_visual_page(page) ? static_cast<std::int16_t>(previous) : std::int16_t{-1};
}

// --- shared with the font code ----------------------------------------------------------

namespace gfx_detail {

void reset_drawing() {
    // Leaves the adapter's mode, pages and cursor alone. The colour is empty again, so its next
    // use takes the highest of whatever mode is then set.
    state = GfxState{};
}

Point position() {
    return {state.x, state.y};
}

void set_position(int x, int y) {
    // No seam call, trace or clipping here: the caller has made its own pc::video call, and
    // plotting does the clipping.
    state.x = x;
    state.y = y;
}

std::int16_t drawing_colour() {
    return current_colour();
}

void plot(VideoAdapter& v, int x, int y) {
    // In a text mode put_pixel draws nothing, so callers need no check of their own.
    put_pixel(v, x, y, pixel_value(v.mode(), current_colour()));
    v.touch();
}

void segment(VideoAdapter& v, int x1, int y1, int x2, int y2) {
    // Solid whatever gfx_set_line_pattern has set, so the strokes of a font do not pick up the
    // program's line pattern.
    patterned_line(v, x1, y1, x2, y2, 0xFFFF, pixel_value(v.mode(), current_colour()));
    v.touch();
}

}  // namespace gfx_detail
