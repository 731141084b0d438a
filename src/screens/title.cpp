// The title screen: banner, exit hint, badge, label, prompt and the magic name drawn
// extruded in the largest roman size that fits; then the keyboard hook goes in and the
// attract loop blinks the lights, recolours the name and plays the tune until a key.
#include "screens/title.h"

#include <cstdio>
#include <string>

#include "app/common.h"
#include "app/run_settings.h"
#include "app/startup_state.h"
#include "gfx/gfx.h"
#include "input/keyboard.h"
#include "input/lights.h"
#include "screens/colour.h"
#include "screens/exits.h"
#include "screens/saver.h"
#include "screens/typing_state.h"
#include "sound/speaker.h"
#include "sound/tune.h"

namespace {

// Six segments of 16 pixels. badge_mask, BADGE_MASKS and draw_badge depend on that split, so
// another width means changing them too.
constexpr int BADGE_WIDTH = 96;
constexpr int BADGE_ROWS = 7;

// The badge as it appears: a duck leading two ducklings, a heart, "HAPPY TYPING" and
// another heart. '#' draws.
constexpr const char* BADGE_PICTURE[BADGE_ROWS] = {
    "....##........................................................................................"
    "..",
    "...#.##.....##.....##.......##.##...#.#..#..##..##..#.#....###.#.#.##..###.#..#..##...##.##..."
    "..",
    "..######...####...####.....#######..#.#.#.#.#.#.#.#.#.#.....#..#.#.#.#..#..##.#.#....#######.."
    "..",
    "...####..#..##..#..##..#...#######..###.###.##..##...#......#...#..##...#..#.##.#.#..#######.."
    "..",
    "...######...####...####.....#####...#.#.#.#.#...#....#......#...#..#....#..#..#.#.#...#####..."
    "..",
    "....####.....##.....##.......###....#.#.#.#.#...#....#......#...#..#...###.#..#..##....###...."
    "..",
    "..............................#.........................................................#....."
    "..",
};

// Counts cells up to the first other character, so a short row, a long row or a stray character
// all stop the build. badge_mask can then index any cell of the 96.
constexpr bool badge_picture_is_whole() {
    for (const char* row : BADGE_PICTURE) {
        int n = 0;
        while (row[n] == '#' || row[n] == '.') {
            ++n;
        }
        if (n != BADGE_WIDTH || row[n] != '\0') {
            return false;
        }
    }
    return true;
}
static_assert(badge_picture_is_whole(), "each badge row is 96 cells of '#' or '.'");

// Bit 15 of each mask is the leftmost pixel of its 16-pixel segment.
constexpr std::uint16_t badge_mask(int row, int segment) {
    std::uint16_t mask = 0;
    for (int bit = 0; bit < 16; ++bit) {
        // Row 0, segment 0 has '#' in cells 4 and 5, giving 0x0800 | 0x0400 = 0x0C00.
        if (BADGE_PICTURE[row][segment * 16 + bit] == '#') {
            mask = static_cast<std::uint16_t>(mask | (0x8000u >> bit));
        }
    }
    return mask;
}

constexpr const char* BANNER = "                JOX! a keyboard toy for little hands, version 2.2";
constexpr const char* EXIT_HINT = "HIT CTRL-SCROLL_LOCK THREE TIMES TO EXIT!";
constexpr const char* LABEL = "JOX!";
constexpr const char* PROMPT = "Press any key to continue...";

struct TitleNameFont {
    const char* size_part;
    std::int16_t h;
    std::int16_t extrusion_depth;
    bool height_test;  // the width test applies to every row but the last
};

// Must run from largest to smallest, since the first fit wins, and the last row is taken without a
// test. TITLE_NAME_FONT_COUNT has to match the number of rows.
constexpr TitleNameFont TITLE_NAME_FONTS[] = {
    {"h300w150b", 300, 11, true},
    {"h200w100b", 200, 8, true},
    {"h100w50b", 100, 6, false},
    {"h75w35b", 75, 3, false},
};
constexpr int TITLE_NAME_FONT_COUNT = 4;

std::string font_options(int face, const char* size_part) {
    return std::string("t'") + FACE_KEYS[face] + "'" + size_part;
}

// Indexes into FACE_KEYS; the typing screen builds its font from entry 5 as well.
constexpr int HELV = 1;
constexpr int ROMAN = 5;

struct TitleName {
    // Kept so that attract_loop can select the name's font again after the saver has used its own.
    std::string font;
    std::int16_t h = 0;
    std::int16_t extrusion_depth = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// Walks TITLE_NAME_FONTS from the largest size until the name fits.
TitleName choose_name_font(const VideoInfo& info) {
    TitleName name;
    for (int row = 0; row < TITLE_NAME_FONT_COUNT; ++row) {
        const TitleNameFont& f = TITLE_NAME_FONTS[row];
        name.font = font_options(ROMAN, f.size_part);
        // The width below is measured in the selected font, so selecting comes first. The font
        // that fits is still selected on return, and the callers rely on that.
        select_font_or_exit(name.font);
        name.h = f.h;
        name.extrusion_depth = f.extrusion_depth;
        if (row == TITLE_NAME_FONT_COUNT - 1) {
            break;
        }
        const bool too_wide = gfx_font_text_width(run_settings.magic_name) > info.x_pixels;
        // With 480 lines the limit is 320, so the 300 size passes; with 350 it is 233.3, so 300
        // fails and 200 passes.
        const bool too_high = f.height_test && f.h > info.y_pixels / 1.5;
        if (!too_wide && !too_high) {
            break;
        }
    }
    return name;
}

// Draws everything except the magic name, whose font and place it returns for attract_loop. It
// also resets the typing state and leaves the name's font selected.
TitleName draw_title(const VideoInfo& info) {
    TypingState& ts = typing_state;
    ts.previous_colour = 0;
    ts.match_index = 0;
    ts.next_x = 0;
    ts.next_y = 0;
    gfx_clear_screen(0);

    FontInfo font_info;
    select_font_or_exit(font_options(HELV, "h13w15b"));
    read_font_info_or_exit(font_info);
    gfx_set_colour(2);
    // The two lines sit one font height apart: a pixel_height of 13 puts them at y = 6 and y = 19.
    gfx_move_to(0, static_cast<std::int16_t>(0.5 * font_info.pixel_height));
    gfx_out_font_text(BANNER);
    gfx_move_to(0, static_cast<std::int16_t>(1.5 * font_info.pixel_height));
    gfx_out_font_text(EXIT_HINT);

    // On 480 lines the seven badge rows take y = 460 to 466, starting at x = 10.
    draw_badge(10, static_cast<float>(info.y_pixels - 20));

    select_font_or_exit(font_options(HELV, "h20w20b"));
    // The extra tenth of the width becomes the right margin: a prompt 200 wide on 640 pixels
    // starts at 420 and ends near 620.
    const auto prompt_x =
        static_cast<std::int16_t>(info.x_pixels - 1.1 * gfx_font_text_width(PROMPT));
    read_font_info_or_exit(font_info);
    const auto prompt_y = static_cast<std::int16_t>(info.y_pixels - 1.2 * font_info.ascent);
    gfx_set_colour(2);
    gfx_move_to(0, 0);
    gfx_out_font_text(LABEL);
    gfx_move_to(prompt_x, prompt_y);
    gfx_out_font_text(PROMPT);

    TitleName name = choose_name_font(info);
    // Centred by halves. A name too wide even for the last font gets a negative x: 700 on 640
    // pixels gives 320 - 350 = -30.
    name.x = static_cast<std::int16_t>(info.x_pixels / 2 -
                                       gfx_font_text_width(run_settings.magic_name) / 2);
    read_font_info_or_exit(font_info);
    // Leaves 40 pixels under the nominal height: 480 - 300 - 40 = 140. The extrusion moves the
    // name down by at most 10 of them.
    name.y = static_cast<std::int16_t>(info.y_pixels - name.h - 40);
    return name;
}

void draw_extruded_name(const TitleName& name) {
    // Each copy lies one pixel right of and below the one before, all in the colour picked for
    // this pass. A depth of 11 runs from -11 to 10, which is 22 copies.
    for (int d = -name.extrusion_depth; d < name.extrusion_depth; ++d) {
        // Tested before each copy so that a key need not wait for the whole name; a part-drawn
        // name is left as it is.
        if (key_state.key_down != 0) {
            return;
        }
        tune_tick();
        gfx_move_to(static_cast<std::int16_t>(name.x + d), static_cast<std::int16_t>(name.y + d));
        gfx_out_font_text(run_settings.magic_name);
    }
}

void attract_loop(const TitleName& name, const VideoInfo& info) {
    TypingState& ts = typing_state;
    std::int32_t idle_start = clock_ms();
    std::uint16_t light_pattern = 0;
    // Both fields are reset so that the tune starts from its beginning.
    tune_state.index = 0;
    tune_state.playing = 0;

    while (key_state.key_down == 0) {
        tune_tick();
        set_lights(light_pattern);
        light_pattern = light_pattern == 0 ? 7 : 0;
        ts.previous_colour = pick_colour(0, ts.previous_colour, info.colours);
        draw_extruded_name(name);

        const std::int32_t t1 = clock_ms();
        std::int32_t t2 = t1;
        // Holds each colour for about a second. t2 starts equal to t1, so the body runs at least
        // once and the idle test is reached on every pass unless a key is down.
        while (seconds_between(t1, t2) < 1.0) {
            if (key_state.key_down != 0) {
                break;
            }
            t2 = clock_ms();
            tune_tick();
            if (idle_expired(idle_start, t2)) {
                tune_tick();
                // run_screen_saver measures and draws in whatever font is selected, so its font
                // goes in before the call and the name's font comes back after it.
                select_font_or_exit(SAVER_FONT);
                tune_tick();
                run_screen_saver();
                // Without a new start time the idle test would still hold and the saver would run
                // again at once.
                idle_start = clock_ms();
                select_font_or_exit(name.font);
                tune_tick();
            }
        }
    }
    // A key can end the loop in the middle of a note, so the speaker is silenced here.
    tone(0);
}

}  // namespace

// Indexed by row, then by segment from the left. The values are worked out from BADGE_PICTURE, so
// a redrawn picture needs no edit here. The extern declaration in title.h gives this const array
// external linkage.
const std::uint16_t BADGE_MASKS[7][6] = {
    {badge_mask(0, 0), badge_mask(0, 1), badge_mask(0, 2), badge_mask(0, 3), badge_mask(0, 4),
     badge_mask(0, 5)},
    {badge_mask(1, 0), badge_mask(1, 1), badge_mask(1, 2), badge_mask(1, 3), badge_mask(1, 4),
     badge_mask(1, 5)},
    {badge_mask(2, 0), badge_mask(2, 1), badge_mask(2, 2), badge_mask(2, 3), badge_mask(2, 4),
     badge_mask(2, 5)},
    {badge_mask(3, 0), badge_mask(3, 1), badge_mask(3, 2), badge_mask(3, 3), badge_mask(3, 4),
     badge_mask(3, 5)},
    {badge_mask(4, 0), badge_mask(4, 1), badge_mask(4, 2), badge_mask(4, 3), badge_mask(4, 4),
     badge_mask(4, 5)},
    {badge_mask(5, 0), badge_mask(5, 1), badge_mask(5, 2), badge_mask(5, 3), badge_mask(5, 4),
     badge_mask(5, 5)},
    {badge_mask(6, 0), badge_mask(6, 1), badge_mask(6, 2), badge_mask(6, 3), badge_mask(6, 4),
     badge_mask(6, 5)},
};

// Draws in the current colour, y being the top row. Each segment is a horizontal line whose
// pattern decides which pixels appear.
void draw_badge(float x, float y) {
    for (int r = 0; r < BADGE_ROWS; ++r) {
        for (int k = 0; k < 6; ++k) {
            gfx_set_line_pattern(BADGE_MASKS[r][k]);
            gfx_move_to(static_cast<std::int16_t>(x + 16.0f * static_cast<float>(k)),
                        static_cast<std::int16_t>(y));
            // Both ends are drawn, so + 15 makes exactly 16 pixels, one for each mask bit: from x
            // = 10 the segments cover 10 to 25, 26 to 41 and so on.
            gfx_line_to(static_cast<std::int16_t>(x + 16.0f * static_cast<float>(k) + 15.0f),
                        static_cast<std::int16_t>(y));
        }
        y += 1;
    }
    // Back to a solid line, or later lines would come out with the last segment's gaps.
    gfx_set_line_pattern(0xFFFF);
}

// The hook goes in only after the drawing, so a font error in draw_title ends the program before
// it is installed. It must be in before attract_loop, which waits on key_down, and it stays
// installed on return.
void run_title_screen() {
    const VideoInfo& info = startup_state.video_info;
    const TitleName name = draw_title(info);
    install_keyboard_hook();
    attract_loop(name, info);
}
