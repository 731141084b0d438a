// The video adapter: modes, pages, palettes, framebuffers and text cells.
//
// Modes as the old adapters had them: text 0-3 and 7; graphics 4, 5, 6, 8 (Hercules),
// 13-19. The adapter kind decides which modes can be set. Pixels are palette indexes,
// one byte each, whatever the mode's bits per pixel; text cells are (character, attribute).
// Nothing here charges time or traces: the graphics library (display/gfx) does that.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pc {

// The adapter kinds: which modes can be set, how much display memory there is.
enum class AdapterKind { vga, ega, ega64, cga, hercules, hercules_nodriver, mono, none };

struct ModeInfo {
    int mode = 3;
    bool text = true;
    int width_px = 0;  // 0 in text modes
    int height_px = 0;
    int columns = 80;
    int rows = 25;
    int colours = 32;  // text modes report 32
    int bits_per_pixel = 4;
    int pages = 8;
    int cell_width = 8;  // the adapter's character cell
    int cell_height = 16;
};

struct TextCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;  // background << 4 | foreground
};

class VideoAdapter {
  public:
    VideoAdapter(AdapterKind kind, int start_mode);

    AdapterKind kind() const { return kind_; }
    int start_mode() const { return start_mode_; }
    // The mode's description on this adapter kind, or nullptr where it cannot be set.
    static const ModeInfo* describe(AdapterKind kind, int mode);
    // KB of display memory of an adapter kind.
    static int memory_kb(AdapterKind kind);
    // The description of the start-up mode: the adapter's own, or (an adapter the
    // library cannot drive, kind none) the mode as a colour adapter shows it.
    static ModeInfo start_description(AdapterKind kind, int start_mode);

    // Set a mode (cleared, page 0, default palette). -1 sets the start-up mode back in its
    // initial state and always succeeds. Returns false where the adapter has no such mode.
    bool set_mode(int mode);
    const ModeInfo& mode() const { return mode_; }

    int active_page() const { return active_page_; }
    int visual_page() const { return visual_page_; }
    bool set_active_page(int page);  // false beyond the last page
    bool set_visual_page(int page);

    // Graphics modes: the pixels of a page, row by row, width_px * height_px bytes.
    std::span<std::uint8_t> pixels(int page);
    std::span<const std::uint8_t> pixels(int page) const;
    // Text modes: the cells of a page, row by row, columns * rows cells.
    std::span<TextCell> cells(int page);
    std::span<const TextCell> cells(int page) const;

    // The text cursor (hardware cursor): position of the visual page, 0-based.
    int cursor_row = 0;
    int cursor_column = 0;
    std::uint16_t cursor_shape = 0x0607;
    bool cursor_visible = true;

    // Palette of the current mode: colour index to 0xRRGGBB.
    const std::array<std::uint32_t, 256>& palette() const { return palette_; }

    // Bumped by every change a viewer could see (the desktop presents when it moves).
    std::uint64_t generation() const { return generation_; }
    void touch() { ++generation_; }

  private:
    void apply(const ModeInfo& info);
    std::size_t page_pixels() const;
    std::size_t page_cells() const;

    AdapterKind kind_;
    int start_mode_;
    ModeInfo mode_;
    int active_page_ = 0;
    int visual_page_ = 0;
    std::vector<std::uint8_t> pixels_;  // all pages
    std::vector<TextCell> cells_;       // all pages
    std::array<std::uint32_t, 256> palette_{};
    std::uint64_t generation_ = 0;
};

}  // namespace pc
