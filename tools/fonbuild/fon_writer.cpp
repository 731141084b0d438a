/*
 * Turns glyphs into Windows bitmap or stroke FONT resources, then packs finished resources into a
 * 16-bit NE library made of a DOS stub and resources alone. Every output is appended to a byte
 * buffer front to back; fields that depend on later data go in as zero and are patched by offset
 * once the data is placed. Both font writers begin with the same 117-byte header, which lets the
 * packer take either kind and read the face name back out of it. Fonts must therefore be complete
 * before they are packed. Input that breaks a checked limit throws std::runtime_error, so no
 * partial result is returned.
 */
#include "fon_writer.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "pc/le_bytes.h"

namespace fonbuild {

namespace {

// Size of the version 2.00 header, the common 117 bytes plus one reserved byte. Both font writers
// produce more than this, so the packer uses it as the minimum length of a font.
constexpr std::size_t kHeaderSize200 = 118;
constexpr std::size_t kHeaderSize300 = 148;
constexpr std::size_t kDirectoryEntryHeader = 0x71;  // FONT header up to the bits pointer
// Resource offsets and lengths are stored in units of 1 << 4 = 16 bytes, which lets 16-bit fields
// reach almost 1 MB into the file.
constexpr unsigned kAlignShift = 4;
// File offset of the NE header. The stub's code and message must end before it, because pad_to
// only grows the buffer and would leave a longer stub overlapping this position.
constexpr std::size_t kNeOffset = 0x80;
constexpr std::size_t kNeHeaderSize = 0x40;

constexpr std::uint16_t kTypeFontDirectory = 0x8007;
constexpr std::uint16_t kTypeFont = 0x8008;
constexpr std::uint16_t kMoveable = 0x10;
constexpr std::uint16_t kPure = 0x20;
constexpr std::uint16_t kPreload = 0x40;
constexpr std::uint32_t kFlagProportional = 0x02;

// Growing little-endian byte image. The append methods work at the end, while set16 and set32
// overwrite bytes that already exist, so a placeholder must be appended before it can be patched.
class Buffer {
  public:
    std::vector<std::uint8_t> bytes;

    std::size_t size() const { return bytes.size(); }
    void u8(unsigned v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v) { pc::append_le16(bytes, v); }
    void u32(std::uint32_t v) { pc::append_le32(bytes, v); }
    void s8(int v) { u8(static_cast<unsigned>(v) & 0xFF); }
    // A string longer than width is cut, and one of exactly width characters gets no closing NUL.
    // The field size stays fixed either way, which the offsets after it rely on.
    void text(const std::string& s, std::size_t width) {  // NUL-padded to width
        for (std::size_t i = 0; i < width; ++i)
            u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    }
    void c_string(const std::string& s) {
        for (char c : s) u8(static_cast<unsigned char>(c));
        u8(0);
    }
    // The length goes into one byte, so anything above 255 characters is refused rather than
    // wrapped.
    void pascal(const std::string& s) {
        if (s.size() > 255) throw std::runtime_error("name too long: " + s);
        u8(static_cast<unsigned>(s.size()));
        for (char c : s) u8(static_cast<unsigned char>(c));
    }
    void pad_to(std::size_t n) {
        if (bytes.size() < n) bytes.resize(n, 0);
    }
    // Rounds the size up to a multiple of 1 << shift. With shift 4, 17 bytes become (17 + 15) >> 4
    // << 4 = 32, and 32 bytes stay 32.
    void align(unsigned shift) { pad_to((bytes.size() + (1U << shift) - 1) >> shift << shift); }
    void set16(std::size_t at, unsigned v) {
        // Checking the last byte of the field is enough to cover the whole field, and it happens
        // before the store, so a bad offset changes nothing.
        static_cast<void>(bytes.at(at + 1));  // out of range throws
        pc::store_le16(bytes, at, v);
    }
    void set32(std::size_t at, std::uint32_t v) {
        static_cast<void>(bytes.at(at + 3));
        pc::store_le32(bytes, at, v);
    }
};

void check_glyph_count(const FontHeader& h, std::size_t count) {
    // The range is tested before the subtraction, so the count can't come from a negative
    // difference. Characters 32 to 255 need exactly 224 glyphs; an empty range is not possible,
    // since first_char may at most equal last_char.
    if (h.first_char < 0 || h.last_char > 255 || h.first_char > h.last_char ||
        count != static_cast<std::size_t>(h.last_char - h.first_char + 1)) {
        throw std::runtime_error("glyph count does not match the character range");
    }
}

// The common header (117 bytes) with size, width bytes and offsets left for later.
void common_header(Buffer& b, const FontHeader& h, int version, bool vector) {
    // The order and width of these writes fix the field offsets used for patching below and for
    // reading the face name in write_fon. Adding, dropping or resizing a field here shifts
    // everything after it.
    b.u16(static_cast<unsigned>(version));
    b.u32(0);  // size, set at the end
    b.text(h.copyright, 60);
    b.u16(vector ? 1 : 0);
    b.u16(static_cast<unsigned>(h.points));
    b.u16(static_cast<unsigned>(h.vert_res));
    b.u16(static_cast<unsigned>(h.horiz_res));
    b.u16(static_cast<unsigned>(h.ascent));
    b.u16(static_cast<unsigned>(h.internal_leading));
    b.u16(static_cast<unsigned>(h.external_leading));
    b.u8(0);  // italic
    b.u8(0);  // underline
    b.u8(0);  // strike-out
    b.u16(static_cast<unsigned>(h.weight));
    b.u8(static_cast<unsigned>(h.char_set));
    b.u16(static_cast<unsigned>(h.pix_width));
    b.u16(static_cast<unsigned>(h.pix_height));
    b.u8(static_cast<unsigned>(h.pitch_and_family));
    b.u16(static_cast<unsigned>(h.avg_width));
    b.u16(static_cast<unsigned>(h.max_width));
    b.u8(static_cast<unsigned>(h.first_char));
    b.u8(static_cast<unsigned>(h.last_char));
    b.u8(static_cast<unsigned>(h.default_char));
    b.u8(static_cast<unsigned>(h.break_char));
    b.u16(0);  // width bytes, set later
    b.u32(0);  // device: generic
    b.u32(0);  // face, set later
    b.u32(0);  // bits pointer
    b.u32(0);  // bits offset, set later
}

// Byte offsets into what common_header writes. The face field, for instance, is at 0x69 because
// the width bytes at 0x63 take two bytes and the device field at 0x65 takes four.
constexpr std::size_t kSizeField = 0x02;
constexpr std::size_t kWidthBytesField = 0x63;
constexpr std::size_t kFaceField = 0x69;
constexpr std::size_t kBitsOffsetField = 0x71;

}  // namespace

std::vector<std::uint8_t> write_raster_font(const FontHeader& h,
                                            std::span<const RasterGlyph> glyphs) {
    check_glyph_count(h, glyphs.size());
    Buffer b;
    common_header(b, h, 0x300, false);
    b.u8(0);                   // reserved
    b.u32(kFlagProportional);  // flags
    b.u16(0);                  // a space
    b.u16(0);                  // b space
    b.u16(0);                  // c space
    b.u32(0);                  // colour pointer
    b.pad_to(kHeaderSize300);  // 16 reserved bytes

    const std::size_t rows = static_cast<std::size_t>(h.pix_height);
    // Each table entry is six bytes, a 16-bit width and a 32-bit offset, with one extra entry for
    // the sentinel. For 224 glyphs the bits start at 148 + 225 * 6 = 1498.
    const std::size_t table = b.size();
    const std::size_t bits = table + (glyphs.size() + 1) * 6;
    std::size_t offset = bits;
    std::size_t width_bytes = 0;
    for (const auto& g : glyphs) {
        // Pixels are one element each, row by row. The exact size check is what keeps the indexing
        // in the bit loop within the vector.
        if (g.width < 0 || g.pixels.size() != static_cast<std::size_t>(g.width) * rows) {
            throw std::runtime_error("raster glyph of the wrong size");
        }
        b.u16(static_cast<unsigned>(g.width));
        b.u32(static_cast<std::uint32_t>(offset));
        // A glyph is cut into strips eight pixels wide, the last one possibly part empty: width 9
        // takes 2 strips, width 0 none. Offsets count from the start of the font, not from the
        // start of the bits.
        const std::size_t strips = (static_cast<std::size_t>(g.width) + 7) / 8;
        offset += strips * rows;
        width_bytes += strips;
    }
    b.u16(0);  // sentinel: no glyph, its offset at the end of the bits
    b.u32(static_cast<std::uint32_t>(offset));

    for (const auto& g : glyphs) {
        const auto width = static_cast<std::size_t>(g.width);
        // Bytes run down one strip before moving to the next, not across the row. For a glyph 9
        // wide and 2 high the order is strip 0 row 0, strip 0 row 1, strip 1 row 0, strip 1 row 1.
        // This loop must emit exactly the strips * rows bytes that the table above allowed for.
        for (std::size_t strip = 0; strip * 8 < width; ++strip) {
            for (std::size_t y = 0; y < rows; ++y) {
                unsigned byte = 0;
                for (std::size_t bit = 0; bit < 8; ++bit) {
                    const std::size_t x = strip * 8 + bit;
                    // The leftmost pixel is the top bit. Columns past the width stay clear, so in
                    // a 9-wide glyph the second strip can only hold 0x80 or 0.
                    if (x < width && g.pixels[y * width + x] != 0) byte |= 0x80U >> bit;
                }
                b.u8(byte);
            }
        }
    }
    const std::size_t face = b.size();
    b.c_string(h.face_name);

    // Glyph offsets were already narrowed to 32 bits above, but none exceeds the final size, so
    // this one test covers them too.
    if (b.size() > 0xFFFFFFFFU) throw std::runtime_error("font too large");
    b.set32(kSizeField, static_cast<std::uint32_t>(b.size()));
    // The total is rounded up to an even number: 5 strips give 6, 6 stay 6.
    b.set16(kWidthBytesField, static_cast<unsigned>((width_bytes + 1) & ~std::size_t{1}));
    b.set32(kFaceField, static_cast<std::uint32_t>(face));
    b.set32(kBitsOffsetField, static_cast<std::uint32_t>(bits));
    return b.bytes;
}

std::vector<std::uint8_t> write_vector_font(const FontHeader& h,
                                            std::span<const VectorGlyph> glyphs) {
    check_glyph_count(h, glyphs.size());
    // Strokes are encoded into their own buffer first, because the glyph table that precedes them
    // in the font needs their offsets.
    Buffer strokes;
    std::vector<std::size_t> offsets;
    for (const auto& g : glyphs) {
        offsets.push_back(strokes.size());
        // The pen restarts at the cell's top left for each glyph but carries over between
        // polylines of the same glyph, so a glyph can be drawn without its neighbours.
        int pen_x = 0;
        int pen_y = 0;
        for (const auto& line : g.polylines) {
            bool first = true;
            for (const auto& p : line) {
                const int dx = p.x - pen_x;
                const int dy = p.y - pen_y;
                // -128 is excluded because its byte, 0x80, is the pen-up marker. The limit also
                // applies to the pen-up move to a polyline's first point, not just to drawn
                // strokes.
                if (dx < -127 || dx > 127 || dy < -127 || dy > 127) {
                    throw std::runtime_error("a stroke longer than 127 grid units");
                }
                // The marker makes the next move a jump without drawing. The polyline (3,4),
                // (3,10) becomes 80 03 04 00 06, and a following one that starts at (1,4) begins
                // 80 FE FA, which is -2, -6 from the last point. An empty polyline writes nothing.
                if (first) strokes.u8(0x80);
                strokes.s8(dx);
                strokes.s8(dy);
                pen_x = p.x;
                pen_y = p.y;
                first = false;
            }
        }
    }
    offsets.push_back(strokes.size());
    // Table offsets are 16 bits here. The closing offset is the largest, so testing the total
    // covers them all.
    if (strokes.size() > 0xFFFF) throw std::runtime_error("vector font too large");

    Buffer b;
    common_header(b, h, 0x200, true);
    b.u8(0);  // reserved
    // Unlike the raster table, the offset comes before the width and counts from the start of the
    // stroke data.
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        b.u16(static_cast<unsigned>(offsets[i]));
        b.u16(static_cast<unsigned>(glyphs[i].width));
    }
    b.u16(static_cast<unsigned>(offsets.back()));
    b.u16(0);
    const std::size_t bits = b.size();
    b.bytes.insert(b.bytes.end(), strokes.bytes.begin(), strokes.bytes.end());
    const std::size_t face = b.size();
    b.c_string(h.face_name);

    b.set32(kSizeField, static_cast<std::uint32_t>(b.size()));
    b.set32(kFaceField, static_cast<std::uint32_t>(face));
    b.set32(kBitsOffsetField, static_cast<std::uint32_t>(bits));
    return b.bytes;
}

std::vector<std::uint8_t> write_fon(std::span<const std::vector<std::uint8_t>> fonts,
                                    const std::string& module, const std::string& description) {
    if (fonts.empty()) throw std::runtime_error("no fonts to write");

    // The font directory: per font its ordinal, the header up to the bits pointer, the
    // device name and the face name.
    Buffer dir;
    dir.u16(static_cast<unsigned>(fonts.size()));
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const auto& f = fonts[i];
        // This length also guarantees that the header copy and the four face offset bytes read
        // below lie within the font.
        if (f.size() < kHeaderSize200) throw std::runtime_error("FONT resource too short");
        // Ordinals start at 1 and must match the ids 0x8001 + i given to the FONT resources below,
        // where the high bit marks a number rather than a name.
        dir.u16(static_cast<unsigned>(i + 1));
        // The copy is taken from a finished font, so its size and face offset are already patched.
        // It stops just before the bits offset field.
        dir.bytes.insert(dir.bytes.end(), f.begin(), f.begin() + kDirectoryEntryHeader);
        dir.u8(0);  // device name: none
        // The top byte is widened before the shift, since a value of 0x80 or more would reach the
        // sign bit of an int. An offset past the end of the font makes the loop below stop at
        // once, giving an empty name.
        const std::size_t face = f[kFaceField] | f[kFaceField + 1] << 8 | f[kFaceField + 2] << 16 |
                                 static_cast<std::size_t>(f[kFaceField + 3]) << 24;
        for (std::size_t k = face; k < f.size() && f[k] != 0; ++k) dir.u8(f[k]);
        dir.u8(0);
    }

    Buffer b;
    // MZ header and a stub that says what the file is when run.
    b.u8('M');
    b.u8('Z');
    b.u16(kNeOffset % 512);  // bytes in the last page
    b.u16(1);                // pages
    b.u16(0);                // relocations
    // Four 16-byte paragraphs make the 64-byte header, so the stub's code starts at file offset
    // 0x40.
    b.u16(4);                // header paragraphs
    b.u16(0);                // minimum extra paragraphs
    b.u16(0xFFFF);           // maximum extra paragraphs
    b.u16(0);                // SS
    b.u16(0xB8);             // SP
    b.u16(0);                // checksum
    b.u16(0);                // IP
    b.u16(0);                // CS
    b.u16(0x40);             // relocation table
    b.u16(0);                // overlay
    b.pad_to(0x3C);
    b.u32(static_cast<std::uint32_t>(kNeOffset));
    // push cs; pop ds; mov dx, message; mov ah, 9; int 21h; mov ax, 4C01h; int 21h
    for (unsigned c :
         {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21}) {
        b.u8(c);
    }
    // The code before this is 14 bytes long, which is the 0x0E loaded into DX as the message
    // address. The dollar sign ends the text for DOS function 9.
    for (char c : std::string("This is a font file.\r\n$")) b.u8(static_cast<unsigned char>(c));
    b.pad_to(kNeOffset);

    // Resource table, just after the 64-byte NE header.
    Buffer res;
    res.u16(kAlignShift);
    res.u16(kTypeFontDirectory);
    res.u16(1);
    res.u32(0);
    // Position of the record within the resource table. Its offset and length can't be known until
    // the tables and the data are laid out, so place fills them in at the end.
    const std::size_t dir_record = res.size();
    res.u16(0);  // offset, set below
    res.u16(0);  // length
    res.u16(kMoveable | kPure | kPreload);
    res.u16(0);  // id: the name "FONTDIR", set below
    res.u16(0);
    res.u16(0);
    res.u16(kTypeFont);
    res.u16(static_cast<unsigned>(fonts.size()));
    res.u32(0);
    const std::size_t font_records = res.size();
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        res.u16(0);
        res.u16(0);
        res.u16(kMoveable | kPure);
        res.u16(static_cast<unsigned>(0x8001 + i));
        res.u16(0);
        res.u16(0);
    }
    res.u16(0);  // end of types
    const std::size_t dir_name = res.size();
    res.pascal("FONTDIR");
    res.u8(0);  // end of names
    // An id without the high bit is an offset to a name, counted from the start of the resource
    // table, which is why the position in res is used unchanged.
    res.set16(dir_record + 6, static_cast<unsigned>(dir_name));

    Buffer resident;
    resident.pascal(module);
    resident.u16(0);
    resident.u8(0);
    // Table positions are worked out ahead from the buffer sizes and count from the NE header.
    // They hold only if the appends after the header keep this order: resources, resident names,
    // imported names, entry table, non-resident names.
    const std::size_t resource_table = kNeHeaderSize;
    const std::size_t resident_table = resource_table + res.size();
    const std::size_t module_refs = resident_table + resident.size();
    const std::size_t imported = module_refs;      // no module references
    const std::size_t entry_table = imported + 1;  // imported names: one empty byte
    const std::size_t entry_length = 2;
    // This one counts from the start of the file, unlike the others, so kNeOffset is added.
    const std::size_t nonresident = kNeOffset + entry_table + entry_length;
    Buffer nonres;
    nonres.pascal(description);
    nonres.u16(0);
    nonres.u8(0);

    // NE header.
    b.u8('N');
    b.u8('E');
    b.u8(5);  // linker version
    b.u8(10);
    b.u16(static_cast<unsigned>(entry_table));
    b.u16(static_cast<unsigned>(entry_length));
    b.u32(0);       // CRC
    b.u16(0x8000);  // library module
    b.u16(0);       // automatic data segment
    b.u16(0);       // heap
    b.u16(0);       // stack
    b.u32(0);       // CS:IP
    b.u32(0);       // SS:SP
    b.u16(0);       // segments
    b.u16(0);       // module references
    b.u16(static_cast<unsigned>(nonres.size()));
    b.u16(static_cast<unsigned>(resource_table));  // segment table (empty)
    b.u16(static_cast<unsigned>(resource_table));
    b.u16(static_cast<unsigned>(resident_table));
    b.u16(static_cast<unsigned>(module_refs));
    b.u16(static_cast<unsigned>(imported));
    b.u32(static_cast<std::uint32_t>(nonresident));
    b.u16(0);            // movable entry points
    b.u16(kAlignShift);  // segment alignment
    b.u16(0);            // resource segments
    b.u8(2);             // target: Windows
    b.u8(0);
    b.u32(0);  // fast-load area
    b.u16(0);
    b.u16(0x300);  // expected Windows version
    // The header fields above add up to kNeHeaderSize, so this is 0x80 + 0x40 = 0xC0, where the
    // header says the resource table begins.
    const std::size_t table_at = b.size();
    b.bytes.insert(b.bytes.end(), res.bytes.begin(), res.bytes.end());
    b.bytes.insert(b.bytes.end(), resident.bytes.begin(), resident.bytes.end());
    b.u8(0);   // imported names
    b.u16(0);  // entry table
    b.bytes.insert(b.bytes.end(), nonres.bytes.begin(), nonres.bytes.end());

    // Appends one resource and patches its record in b; the copy in res is no longer used.
    // Aligning before gives an offset that divides evenly, and aligning after makes the length
    // whole units. A 100-byte resource placed at 0x1A0 is padded to 112 bytes and recorded as
    // offset 0x1A, length 7.
    auto place = [&](std::size_t record, const std::vector<std::uint8_t>& data) {
        b.align(kAlignShift);
        const std::size_t at = b.size();
        b.bytes.insert(b.bytes.end(), data.begin(), data.end());
        b.align(kAlignShift);
        const std::size_t units = (b.size() - at) >> kAlignShift;
        if ((at >> kAlignShift) > 0xFFFF || units > 0xFFFF) {
            throw std::runtime_error("resource beyond the reach of the resource table");
        }
        b.set16(table_at + record, static_cast<unsigned>(at >> kAlignShift));
        b.set16(table_at + record + 2, static_cast<unsigned>(units));
    };
    place(dir_record, dir.bytes);
    // Twelve bytes is the size of the six 16-bit fields written per font record above; the two
    // must change together.
    for (std::size_t i = 0; i < fonts.size(); ++i) place(font_records + i * 12, fonts[i]);
    return b.bytes;
}

}  // namespace fonbuild
