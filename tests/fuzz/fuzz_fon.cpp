// libFuzzer entry: any bytes through the .FON reader. A file it accepts must hold only
// glyphs whose bits and strokes lie inside what was read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "gfx/fon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fon::ReadResult r = fon::read_fon(std::span(data, size));
    if (!r.ok()) {
        // A refused file must leave no fonts behind and must say why.
        if (!r.fonts.empty() || r.error.empty()) std::abort();
        return 0;
    }
    for (const fon::Font& f : r.fonts) {
        if (f.face_name.empty() || f.first_char > f.last_char) std::abort();
        // Both ends of the range count: characters 32 to 126 need 95 glyphs.
        if (f.glyphs.size() != static_cast<std::size_t>(f.last_char - f.first_char + 1)) {
            std::abort();
        }
        // Every byte value is looked up, so codes outside the font's range go through glyph() too;
        // null is accepted for any of them.
        for (int c = 0; c < 256; ++c) {
            const fon::Glyph* g = f.glyph(static_cast<unsigned char>(c));
            if (g == nullptr) continue;
            if (f.vector) {
                for (const fon::StrokePoint& p : f.strokes(*g)) {
                    if (p.x < -0x10000 || p.x > 0x10000 || p.y < -0x10000 || p.y > 0x10000) {
                        std::abort();
                    }
                }
                continue;
            }
            // Widths round up to whole bytes: 9 pixels take (9 + 7) / 8 = 2 strips, each one byte
            // per row.
            const std::size_t strips = (static_cast<std::size_t>(g->width) + 7) / 8;
            if (g->bits_offset + strips * static_cast<std::size_t>(f.pix_height) > f.bits.size()) {
                std::abort();
            }
            // Counted again pixel by pixel, only after the bounds check above, to compare with the
            // total the reader stored.
            std::uint32_t ink = 0;
            for (int y = 0; y < f.pix_height; ++y) {
                for (int x = 0; x < g->width; ++x) ink += f.pixel(*g, x, y) ? 1U : 0U;
            }
            if (ink != g->ink) std::abort();
        }
    }
    return 0;
}
