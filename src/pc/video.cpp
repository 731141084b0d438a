// The video adapter: modes, pages, palettes, framebuffers and text cells.
//
// No ports are emulated: the graphics library sets modes through set_mode() as the
// adapter's own BIOS would. What each adapter kind accepts:
//
//   kind               text modes    graphics modes            display memory
//   vga                0-3           4-6, 13-19                256 KB
//   ega                0-3           4-6, 13-16                256 KB
//   ega64              0-3           4-6, 13-16 (16: 4 col.)   64 KB
//   cga                0-3           4-6                       16 KB
//   hercules           7             8                         64 KB
//   hercules_nodriver  7             none                      64 KB
//   mono               7             none                      4 KB
//   none               none          none (start-up mode only) 0
//
// Pages follow the memory: 8 text pages on EGA and VGA, 4 of 80 columns (8 of 40) on CGA,
// 1 on the monochrome text adapters; graphics pages as many as fit the memory, but 1 in
// the CGA modes 4-6 and in 17-19, 2 on Hercules.
#include "pc/video.h"

#include <algorithm>
#include <optional>

namespace pc {
namespace {

constexpr int kModeCount = 20;  // modes 0 to 19
// Equals the number of enumerators in AdapterKind. The mode table is indexed by the enumerator's
// value, so a new kind needs this raised along with it.
constexpr int kKindCount = 8;

int kind_index(AdapterKind kind) {
    return static_cast<int>(kind);
}

bool vga_or_ega(AdapterKind kind) {
    return kind == AdapterKind::vga || kind == AdapterKind::ega || kind == AdapterKind::ega64;
}

// With 25 rows these heights make a text screen of 400 lines on VGA, 200 on CGA and 350 on the
// rest.
int text_cell_height(AdapterKind kind) {
    switch (kind) {
        case AdapterKind::vga:
            return 16;
        case AdapterKind::cga:
            return 8;
        default:
            return 14;
    }
}

// Leaves width_px and height_px at 0, so sizes in pixels must come from the cell size. The CGA
// page counts follow from two bytes a cell: 40 x 25 cells take 2000 bytes, so 8 pages fit in 16
// KB, while 80 x 25 take 4000 and only 4 fit.
ModeInfo text_mode(AdapterKind kind, int mode, int columns) {
    ModeInfo m;
    m.mode = mode;
    m.text = true;
    m.columns = columns;
    m.rows = 25;
    m.colours = 32;
    m.bits_per_pixel = mode == 7 ? 1 : 4;
    if (vga_or_ega(kind))
        m.pages = 8;
    else if (kind == AdapterKind::cga)
        m.pages = columns == 40 ? 8 : 4;
    else
        m.pages = 1;
    m.cell_width = 8;
    m.cell_height = text_cell_height(kind);
    return m;
}

// The text grid is derived by whole division, so a height that is no multiple of the cell leaves
// unused lines at the bottom: 348 / 14 gives 24 rows, which cover 336 lines and leave 12.
ModeInfo graphics_mode(int mode, int width_px, int height_px, int colours, int bits, int pages,
                       int cell_height) {
    ModeInfo m;
    m.mode = mode;
    m.text = false;
    m.width_px = width_px;
    m.height_px = height_px;
    m.columns = width_px / 8;
    m.rows = height_px / cell_height;
    m.colours = colours;
    m.bits_per_pixel = bits;
    m.pages = pages;
    m.cell_width = 8;
    m.cell_height = cell_height;
    return m;
}

// The single place that decides which kind accepts which mode. An unsupported pair breaks out of
// the switch and yields nothing, and that empty entry is what later makes set_mode() refuse the
// mode.
std::optional<ModeInfo> build(AdapterKind kind, int mode) {
    const bool ega_class = vga_or_ega(kind);
    const bool vga = kind == AdapterKind::vga;
    const bool ega64 = kind == AdapterKind::ega64;
    const bool colour_text = ega_class || kind == AdapterKind::cga;
    const bool mono_text = kind == AdapterKind::hercules ||
                           kind == AdapterKind::hercules_nodriver || kind == AdapterKind::mono;
    switch (mode) {
        case 0:
        case 1:
            if (colour_text) return text_mode(kind, mode, 40);
            break;
        case 2:
        case 3:
            if (colour_text) return text_mode(kind, mode, 80);
            break;
        case 7:
            if (mono_text) return text_mode(kind, mode, 80);
            break;
        case 4:
        case 5:
            if (colour_text) return graphics_mode(mode, 320, 200, 4, 2, 1, 8);
            break;
        case 6:
            if (colour_text) return graphics_mode(mode, 640, 200, 2, 1, 1, 8);
            break;
        case 8:
            if (kind == AdapterKind::hercules) return graphics_mode(mode, 720, 348, 2, 1, 2, 14);
            break;
        case 13:
            // A page takes 320 x 200 x 4 bits = 32000 bytes, so 2 fit in 64 KB and 8 in 256 KB.
            // Mode 14 doubles the width and halves both counts.
            if (ega_class) return graphics_mode(mode, 320, 200, 16, 4, ega64 ? 2 : 8, 8);
            break;
        case 14:
            if (ega_class) return graphics_mode(mode, 640, 200, 16, 4, ega64 ? 1 : 4, 8);
            break;
        case 15:
            if (ega_class) return graphics_mode(mode, 640, 350, 4, 2, ega64 ? 1 : 2, 14);
            break;
        case 16:
            // Must come before the ega_class test, which is also true for ega64: in the other
            // order the 64 KB adapter would get 16 colours and two pages of 112000 bytes each.
            if (ega64) return graphics_mode(mode, 640, 350, 4, 2, 1, 14);
            if (ega_class) return graphics_mode(mode, 640, 350, 16, 4, 2, 14);
            break;
        case 17:
            if (vga) return graphics_mode(mode, 640, 480, 2, 1, 1, 16);
            break;
        case 18:
            if (vga) return graphics_mode(mode, 640, 480, 16, 4, 1, 16);
            break;
        case 19:
            if (vga) return graphics_mode(mode, 320, 200, 256, 8, 1, 8);
            break;
        default:
            break;
    }
    return std::nullopt;
}

// Holds the answer of build() for each kind and mode, with empty entries for the pairs it refuses.
struct ModeTable {
    std::array<std::array<std::optional<ModeInfo>, kModeCount>, kKindCount> modes;
    ModeTable() {
        for (int k = 0; k < kKindCount; ++k)
            for (int m = 0; m < kModeCount; ++m)
                modes[static_cast<std::size_t>(k)][static_cast<std::size_t>(m)] =
                    build(static_cast<AdapterKind>(k), m);
    }
};

const ModeTable& mode_table() {
    // Built on the first call and never changed afterwards, so the pointers describe() hands out
    // stay valid until the program ends.
    static const ModeTable kTable;
    return kTable;
}

// 6-bit DAC value to 8 bits.
std::uint32_t dac(int r6, int g6, int b6) {
    // Adding 31, half the divisor, rounds to the nearest value: 0 stays 0, 63 becomes 255, and 32
    // becomes 8191 / 63 = 130.
    auto up = [](int v) { return static_cast<std::uint32_t>((v * 255 + 31) / 63); };
    return up(r6) << 16 | up(g6) << 8 | up(b6);
}

// Entries 8 to 15 are the bright forms of 0 to 7. Entry 6 is brown, with its green halved, where
// the pattern of the others would give dark yellow.
constexpr std::array<std::uint32_t, 16> kSixteenColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The 256-colour default: the 16 colours, a grey ramp, then 24 hues at three
// saturations and three intensities, and 8 black entries.
void fill_256(std::array<std::uint32_t, 256>& p) {
    std::copy(kSixteenColours.begin(), kSixteenColours.end(), p.begin());
    constexpr std::array<int, 16> kGrey = {0,  5,  8,  11, 14, 17, 20, 24,
                                           28, 32, 36, 40, 45, 50, 56, 63};
    for (std::size_t i = 0; i < 16; ++i) p[16 + i] = dac(kGrey[i], kGrey[i], kGrey[i]);
    // Levels (low ... high) of each block: intensity high/mid/low x saturation.
    constexpr std::array<std::array<int, 5>, 9> kLevels = {{
        {0, 16, 31, 47, 63},
        {31, 39, 47, 55, 63},
        {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},
        {14, 17, 21, 24, 28},
        {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},
        {8, 10, 12, 14, 16},
        {11, 12, 13, 15, 16},
    }};
    // The first 32 entries are the 16 colours and the 16 greys. Nine blocks of 24 hues then fill
    // 32 to 247.
    std::size_t index = 32;
    for (const auto& lv : kLevels) {
        // A hue circle of 24 steps, blue -> magenta -> red -> yellow -> green -> cyan.
        auto ramp = [&lv](int step) {  // step 0..23 -> component level for one channel
            // Callers pass 0 to 4, a position among the block's five levels from low to high.
            return lv[static_cast<std::size_t>(step)];
        };
        for (int h = 0; h < 24; ++h) {
            int r = 0, g = 0, b = 0;
            // The circle has six segments of four steps. In each, one channel stays high, one
            // stays low and the third moves, rising with s or falling with 4 - s. As s stops at 3,
            // the end point of a segment is left to the first step of the next. Example: h = 5 in
            // the first block gives segment 1, step 1, so red 63, green 0, blue 47, stored at
            // entry 37 as 0xFF00BE.
            const int seg = h / 4;
            const int s = h % 4;
            switch (seg) {
                case 0:
                    r = ramp(s);
                    g = ramp(0);
                    b = ramp(4);
                    break;
                case 1:
                    r = ramp(4);
                    g = ramp(0);
                    b = ramp(4 - s);
                    break;
                case 2:
                    r = ramp(4);
                    g = ramp(s);
                    b = ramp(0);
                    break;
                case 3:
                    r = ramp(4 - s);
                    g = ramp(4);
                    b = ramp(0);
                    break;
                case 4:
                    r = ramp(0);
                    g = ramp(4);
                    b = ramp(s);
                    break;
                // Segment 5: green falls back towards the low level, so the step after h = 23
                // would be the pure blue of h = 0.
                default:
                    r = ramp(0);
                    g = ramp(4 - s);
                    b = ramp(4);
                    break;
            }
            p[index++] = dac(r, g, b);
        }
    }
    // Entries 248 to 255 are left over after the hue blocks.
    for (; index < 256; ++index) p[index] = 0;
}

// The tests on the mode number must stay ahead of those on the colour count: modes 4, 5 and 15
// also have 4 colours and would otherwise get the palette of the 64 KB mode 16. Entries a branch
// does not set stay 0, black.
std::array<std::uint32_t, 256> default_palette(int mode, int colours) {
    std::array<std::uint32_t, 256> p{};
    if (mode == 19) {
        fill_256(p);
        return p;
    }
    if (mode == 7) {  // monochrome attributes: normal and bright
        // Attribute 0x07 thus shows grey on black and 0x0F white on black; colours 0 and 8 are
        // both black.
        for (std::size_t i = 0; i < 16; ++i)
            p[i] = i == 0 || i == 8 ? 0x000000 : (i < 8 ? 0xAAAAAA : 0xFFFFFF);
        return p;
    }
    if (mode == 4) {  // palette 1, high intensity
        p[0] = 0x000000;
        p[1] = 0x55FFFF;
        p[2] = 0xFF55FF;
        p[3] = 0xFFFFFF;
        return p;
    }
    if (mode == 5) {  // the third palette: cyan, red, white
        p[0] = 0x000000;
        p[1] = 0x55FFFF;
        p[2] = 0xFF5555;
        p[3] = 0xFFFFFF;
        return p;
    }
    if (mode == 15) {  // monochrome graphics: black, video, blinking video, bright
        p[0] = 0x000000;
        p[1] = 0xAAAAAA;
        p[2] = 0xAAAAAA;
        p[3] = 0xFFFFFF;
        return p;
    }
    // Reached by modes 6, 8 and 17.
    if (colours == 2) {
        p[0] = 0x000000;
        p[1] = 0xFFFFFF;
        return p;
    }
    if (colours == 4) {  // mode 16 with 64 KB
        p[0] = 0x000000;
        p[1] = 0x0000AA;
        p[2] = 0xAA0000;
        p[3] = 0xFFFFFF;
        return p;
    }
    // Left for the 16-colour graphics modes and for text modes 0 to 3, whose reported 32 colours
    // still index only these 16 entries.
    std::copy(kSixteenColours.begin(), kSixteenColours.end(), p.begin());
    return p;
}

}  // namespace

// The pointer refers to the shared table, so callers must not free it. A kind or mode out of range
// gives nullptr just as an unsupported pair does, which makes any integer acceptable as a mode.
const ModeInfo* VideoAdapter::describe(AdapterKind kind, int mode) {
    const int k = kind_index(kind);
    if (k < 0 || k >= kKindCount || mode < 0 || mode >= kModeCount) return nullptr;
    const auto& entry =
        mode_table().modes[static_cast<std::size_t>(k)][static_cast<std::size_t>(mode)];
    return entry ? &*entry : nullptr;
}

int VideoAdapter::memory_kb(AdapterKind kind) {
    switch (kind) {
        case AdapterKind::vga:
        case AdapterKind::ega:
            return 256;
        case AdapterKind::ega64:
        case AdapterKind::hercules:
        case AdapterKind::hercules_nodriver:
            return 64;
        case AdapterKind::cga:
            return 16;
        case AdapterKind::mono:
            return 4;
        case AdapterKind::none:
            return 0;
    }
    // Reached only by a value outside the enumeration, since the switch names each kind.
    return 0;
}

// Always yields a usable description, trying ever wider sources. Kind none with mode 18 gets the
// VGA entry; with mode 8, which VGA lacks, the Hercules one; and a number no adapter knows, such
// as 9, ends as 80-column text mode 3.
ModeInfo VideoAdapter::start_description(AdapterKind kind, int start_mode) {
    if (const ModeInfo* own = describe(kind, start_mode)) return *own;
    // An adapter the library cannot drive still shows the mode the machine started in.
    if (const ModeInfo* any = describe(AdapterKind::vga, start_mode)) return *any;
    if (start_mode == 7) return text_mode(AdapterKind::mono, 7, 80);
    if (const ModeInfo* any = describe(AdapterKind::hercules, start_mode)) return *any;
    return text_mode(AdapterKind::vga, 3, 80);
}

VideoAdapter::VideoAdapter(AdapterKind kind, int start_mode)
    : kind_(kind), start_mode_(start_mode) {
    // Stores the mode really used, so start_mode() reports 3 after a request for an unknown mode
    // such as 9.
    start_mode_ = start_description(kind, start_mode).mode;
    // Passing -1 rather than the number matters: for kind none describe() finds no mode at all,
    // and set_mode() would refuse it and leave the buffers empty.
    set_mode(-1);
}

// Resets all state that depends on the mode, so that the buffers match mode_ and the page
// accessors can slice them without further checks. Spans obtained earlier from pixels() or cells()
// are invalid after this call.
void VideoAdapter::apply(const ModeInfo& info) {
    mode_ = info;
    active_page_ = 0;
    visual_page_ = 0;
    const auto pages = static_cast<std::size_t>(info.pages);
    // Only the buffer of the current type holds data; the other is emptied.
    if (info.text) {
        pixels_.clear();
        cells_.assign(pages * static_cast<std::size_t>(info.columns * info.rows), TextCell{});
    } else {
        cells_.clear();
        pixels_.assign(pages * static_cast<std::size_t>(info.width_px) *
                           static_cast<std::size_t>(info.height_px),
                       0);
    }
    palette_ = default_palette(info.mode, info.colours);
    cursor_row = 0;
    cursor_column = 0;
    cursor_shape = info.mode == 7 ? 0x0B0C : 0x0607;
    cursor_visible = info.text;
    // Bumps the generation even when the same mode is set again, because the screen was cleared.
    touch();
}

bool VideoAdapter::set_mode(int mode) {
    if (mode == -1) {
        apply(start_description(kind_, start_mode_));
        return true;
    }
    const ModeInfo* info = describe(kind_, mode);
    // A refused mode leaves the current mode, its pages and their contents as they were.
    if (info == nullptr) return false;
    apply(*info);
    return true;
}

// Does not touch the generation, as the displayed page stays the same.
bool VideoAdapter::set_active_page(int page) {
    if (page < 0 || page >= mode_.pages) return false;
    active_page_ = page;
    return true;
}

bool VideoAdapter::set_visual_page(int page) {
    if (page < 0 || page >= mode_.pages) return false;
    // Choosing the page already shown succeeds without a bump, so viewers do not redraw for
    // nothing.
    if (page != visual_page_) {
        visual_page_ = page;
        touch();
    }
    return true;
}

std::size_t VideoAdapter::page_pixels() const {
    return static_cast<std::size_t>(mode_.width_px) * static_cast<std::size_t>(mode_.height_px);
}

// Not 0 in graphics modes, which have a text grid too, so cells() has to test for text itself.
std::size_t VideoAdapter::page_cells() const {
    return static_cast<std::size_t>(mode_.columns) * static_cast<std::size_t>(mode_.rows);
}

// Gives an empty span in a text mode or for a page out of range. Pages lie one after another: page
// 1 of mode 16 starts at byte 640 x 350 = 224000. Writing through the span does not bump the
// generation, so the writer has to call touch() for viewers to notice.
std::span<std::uint8_t> VideoAdapter::pixels(int page) {
    if (mode_.text || page < 0 || page >= mode_.pages) return {};
    return std::span<std::uint8_t>(pixels_).subspan(static_cast<std::size_t>(page) * page_pixels(),
                                                    page_pixels());
}

std::span<const std::uint8_t> VideoAdapter::pixels(int page) const {
    if (mode_.text || page < 0 || page >= mode_.pages) return {};
    return std::span<const std::uint8_t>(pixels_).subspan(
        static_cast<std::size_t>(page) * page_pixels(), page_pixels());
}

// The text counterpart of pixels(), with the same rules: in an 80 x 25 mode page 1 starts at cell
// 2000.
std::span<TextCell> VideoAdapter::cells(int page) {
    if (!mode_.text || page < 0 || page >= mode_.pages) return {};
    return std::span<TextCell>(cells_).subspan(static_cast<std::size_t>(page) * page_cells(),
                                               page_cells());
}

std::span<const TextCell> VideoAdapter::cells(int page) const {
    if (!mode_.text || page < 0 || page >= mode_.pages) return {};
    return std::span<const TextCell>(cells_).subspan(static_cast<std::size_t>(page) * page_cells(),
                                                     page_cells());
}

}  // namespace pc
