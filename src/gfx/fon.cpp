/*
 * Turns the bytes of a .FON or .FNT file into Font records. The two public readers pick the path:
 * an MZ file has its NE resource table walked and each FONT resource in it parsed, while other
 * input is parsed as a single FONT. The header is read first, because its version, character range
 * and pixel sizes decide the layout of the glyph table that follows it. Reads go through a
 * bounds-checked view, and a failed check throws to the public reader, which drops the fonts read
 * so far and returns the message. The Font accessors at the end then work on the stored offsets.
 */
#include "gfx/fon.h"

#include <bit>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "pc/le_bytes.h"

namespace fon {

namespace {

// FONT header field offsets (common part, version 2.00 and 3.00 extensions after it).
constexpr std::size_t kVersion = 0x00;
constexpr std::size_t kSize = 0x02;
constexpr std::size_t kCopyright = 0x06;
constexpr std::size_t kCopyrightLength = 60;
constexpr std::size_t kType = 0x42;
constexpr std::size_t kPoints = 0x44;
constexpr std::size_t kVertRes = 0x46;
constexpr std::size_t kHorizRes = 0x48;
constexpr std::size_t kAscent = 0x4A;
constexpr std::size_t kInternalLeading = 0x4C;
constexpr std::size_t kExternalLeading = 0x4E;
constexpr std::size_t kItalic = 0x50;
constexpr std::size_t kUnderline = 0x51;
constexpr std::size_t kStrikeOut = 0x52;
constexpr std::size_t kWeight = 0x53;
constexpr std::size_t kCharSet = 0x55;
constexpr std::size_t kPixWidth = 0x56;
constexpr std::size_t kPixHeight = 0x58;
constexpr std::size_t kPitchAndFamily = 0x5A;
constexpr std::size_t kAvgWidth = 0x5B;
constexpr std::size_t kMaxWidth = 0x5D;
constexpr std::size_t kFirstChar = 0x5F;
constexpr std::size_t kLastChar = 0x60;
constexpr std::size_t kDefaultChar = 0x61;
constexpr std::size_t kBreakChar = 0x62;
constexpr std::size_t kDevice = 0x65;
constexpr std::size_t kFace = 0x69;
// Only the vector reader uses this field; the raster glyph table holds offsets counted from the
// start of the resource.
constexpr std::size_t kBitsOffset = 0x71;

// The header size is also the position of the glyph table, which follows the header directly: at
// 118 for version 2.00 and at 148 for 3.00.
constexpr std::size_t kHeaderSize200 = 118;
constexpr std::size_t kHeaderSize300 = 148;

constexpr std::uint16_t kTypeVector = 0x0001;
constexpr std::uint16_t kTypeBitsElsewhere = 0x0004;

// NE header fields, from the start of the NE header.
constexpr std::size_t kMzNewHeader = 0x3C;
constexpr std::size_t kNeResourceTable = 0x24;
constexpr std::size_t kNeResidentNames = 0x26;
constexpr std::size_t kNeHeaderSize = 0x40;

constexpr std::uint16_t kResourceFont = 0x8008;
constexpr std::size_t kResourceRecordSize = 12;
// The shift is applied to 16-bit fields, so with at most 16 the largest result is 65535 << 16,
// which still fits 32 bits.
constexpr unsigned kMaxAlignShift = 16;

constexpr std::uint8_t kPenUp = 0x80;

// Thrown inside the reader only; turned into ReadResult::error at the top.
struct FormatError {
    // Must not be empty, since ReadResult::ok() takes an empty message as success.
    std::string what;
};

[[noreturn]] void fail(std::string what) {
    throw FormatError{std::move(what)};
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Takes the lowest four bits each round and puts the digit in front, so 0x200 becomes "200h". The
// do loop runs at least once, which makes 0 come out as "0h" and not as a bare "h".
std::string hex(unsigned value) {
    std::string s;
    do {
        s.insert(s.begin(), kHexDigits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return s + "h";
}

// Adds the character itself only for 33 to 126, so control codes, the blank and codes above ASCII
// appear in messages as a number alone: 65 gives "character 65 'A'", 200 gives "character 200".
std::string char_name(int code) {
    std::string s = "character " + std::to_string(code);
    if (code > 32 && code < 127) {
        s += " '";
        s += static_cast<char>(code);
        s += "'";
    }
    return s;
}

// Little-endian reads that refuse to leave the span.
class Bytes {
  public:
    Bytes(std::span<const std::uint8_t> data, std::string_view what) : data_(data), what_(what) {}

    std::size_t size() const { return data_.size(); }

    // Every other read in this class passes through here or stays below size(). The count is
    // compared with what is left after the offset, not added to it, so a huge offset or count
    // can't wrap round and pass. A count of 0 exactly at the end is accepted, which an empty glyph
    // needs.
    void need(std::size_t offset, std::size_t count, std::string_view field) const {
        if (offset > data_.size() || count > data_.size() - offset) {
            fail(std::string(what_) + ": " + std::string(field) + " lies past the end (bytes " +
                 std::to_string(offset) + " to " + std::to_string(offset + count) + " of " +
                 std::to_string(data_.size()) + ")");
        }
    }
    std::uint8_t u8(std::size_t offset, std::string_view field) const {
        need(offset, 1, field);
        return data_[offset];
    }
    std::uint16_t u16(std::size_t offset, std::string_view field) const {
        need(offset, 2, field);
        return pc::load_le16(data_, offset);
    }
    std::uint32_t u32(std::size_t offset, std::string_view field) const {
        need(offset, 4, field);
        return pc::load_le32(data_, offset);
    }
    std::int8_t s8(std::size_t offset, std::string_view field) const {
        return static_cast<std::int8_t>(u8(offset, field));
    }
    // A NUL-terminated string starting at `offset`, wholly inside the span.
    std::string c_string(std::size_t offset, std::string_view field) const {
        // Refuses a start at or past the end first, so the message tells a bad offset apart from a
        // string that begins inside the span but has no NUL.
        need(offset, 1, field);
        std::string s;
        for (std::size_t i = offset; i < data_.size(); ++i) {
            if (data_[i] == 0) return s;
            s += static_cast<char>(data_[i]);
        }
        fail(std::string(what_) + ": " + std::string(field) + " is not terminated");
    }
    std::span<const std::uint8_t> sub(std::size_t offset, std::size_t count,
                                      std::string_view field) const {
        need(offset, count, field);
        return data_.subspan(offset, count);
    }

  private:
    // Neither the bytes nor the name is copied: both must outlive this object.
    std::span<const std::uint8_t> data_;
    std::string_view what_;
};

// The set pixels of a glyph: its strips' bytes, the last strip masked to the width.
std::uint32_t count_ink(std::span<const std::uint8_t> bits, int width, std::size_t height) {
    // Strips are stored one after another, each with one byte per row, so row y of a strip is at
    // strip * height + y. The caller must pass at least strips * height bytes. With width 12 and
    // height 16 there are 2 strips; the second has 4 columns left, its mask is 0xF0, and stray
    // bits in the padding are not counted.
    std::uint32_t ink = 0;
    const auto strips = static_cast<std::size_t>(width + 7) / 8;
    for (std::size_t strip = 0; strip < strips; ++strip) {
        const int left = width - static_cast<int>(strip * 8);
        const auto mask = static_cast<std::uint8_t>(left >= 8 ? 0xFF : 0xFF << (8 - left));
        for (std::size_t y = 0; y < height; ++y) {
            ink += static_cast<std::uint32_t>(
                std::popcount(static_cast<std::uint8_t>(bits[strip * height + y] & mask)));
        }
    }
    return ink;
}

// Needs the header fields already in the font: version, character range and pixel height.
void read_raster_glyphs(const Bytes& b, std::size_t table, Font& font, std::string_view what) {
    const auto count = static_cast<std::size_t>(font.last_char - font.first_char + 1);
    // An entry is a 16-bit width followed by the offset, which has 16 bits in version 2.00 and 32
    // bits in 3.00. In a 3.00 font starting at character 32, the entry of 'A' (65) is number 33,
    // at 148 + 33 * 6 = 346.
    const std::size_t entry = font.version == 0x300 ? 6 : 4;
    // One entry more than there are characters must be present; for raster fonts its contents are
    // not read.
    b.need(table, (count + 1) * entry, "glyph table");
    const auto strip_height = static_cast<std::size_t>(font.pix_height);
    // The glyphs keep their offsets into one copy of the resource, so glyphs that share
    // their bits cost no more memory than the file.
    const std::span<const std::uint8_t> all = b.sub(0, b.size(), "font");
    font.bits.assign(all.begin(), all.end());
    font.glyphs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = table + i * entry;
        const int code = font.first_char + static_cast<int>(i);
        Glyph g;
        g.width = b.u16(at, "glyph width");
        const std::size_t offset =
            font.version == 0x300 ? b.u32(at + 2, "glyph offset") : b.u16(at + 2, "glyph offset");
        // Width 0 gives no strips and no bytes: such a glyph passes the range check with an ink of
        // 0.
        const std::size_t strips = (static_cast<std::size_t>(g.width) + 7) / 8;
        const std::size_t bytes = strips * strip_height;
        if (offset > b.size() || bytes > b.size() - offset) {
            fail(std::string(what) + ": the bits of " + char_name(code) +
                 " run past the end of the font (bytes " + std::to_string(offset) + " to " +
                 std::to_string(offset + bytes) + " of " + std::to_string(b.size()) + ")");
        }
        // The offset counts from the start of the resource, which is also where the copy in
        // font.bits begins, so it can be stored unchanged.
        g.bits_offset = static_cast<std::uint32_t>(offset);
        g.ink = count_ink(all.subspan(offset, bytes), g.width, strip_height);
        font.glyphs.push_back(g);
    }
}

// Appends one glyph's points to the list shared by the whole font. Pairs are signed steps from the
// previous point, and a pen-up byte makes the next pair a move. The bytes 80h, 5, 3, 2, FFh give a
// move to (5, 3) and then a line to (7, 2).
void parse_strokes(std::span<const std::uint8_t> data, int code, Font& font,
                   std::string_view what) {
    int x = 0;
    int y = 0;
    bool move_next = false;
    bool started = false;
    std::size_t i = 0;
    while (i < data.size()) {
        // Tested only where a pair would begin, so 80h as a first byte is a pen-up and never a
        // step of -128; as the second byte of a pair it is a y step of -128. Several pen-ups in a
        // row count as one.
        if (data[i] == kPenUp) {
            move_next = true;
            ++i;
            continue;
        }
        if (data.size() - i < 2) {
            fail(std::string(what) + ": the strokes of " + char_name(code) +
                 " end inside a coordinate pair");
        }
        x += static_cast<std::int8_t>(data[i]);
        y += static_cast<std::int8_t>(data[i + 1]);
        i += 2;
        if (!started && !move_next) {
            // A glyph that does not start with a pen-up draws from the cell's corner.
            font.stroke_points.push_back({0, 0, false});
        }
        // After a pen-up the point is stored with draw false, which starts a new polyline there.
        font.stroke_points.push_back({x, y, !move_next});
        move_next = false;
        started = true;
    }
    if (move_next) {
        fail(std::string(what) + ": the strokes of " + char_name(code) +
             " end with a pen-up and no move");
    }
}

// Needs the character range and pixel width already in the font. Fixed-width fonts have only a
// 16-bit offset per entry; proportional ones have the offset followed by a 16-bit width, the
// reverse of the raster order.
void read_vector_glyphs(const Bytes& b, std::size_t table, Font& font, std::string_view what) {
    const auto count = static_cast<std::size_t>(font.last_char - font.first_char + 1);
    const bool fixed = font.pix_width != 0;
    const std::size_t entry = fixed ? 2 : 4;
    b.need(table, (count + 1) * entry, "glyph table");
    const std::uint32_t base = b.u32(kBitsOffset, "bits offset");
    if (base > b.size()) {
        fail(std::string(what) + ": the stroke data offset " + std::to_string(base) +
             " lies past the end of the font");
    }
    // The extra entry after the last character gives the end of that character's strokes. Glyph
    // offsets count from the bits offset in the header, not from the start of the resource.
    const std::size_t last_end = b.u16(table + count * entry, "glyph offset");
    if (last_end > b.size() - base) {
        fail(std::string(what) + ": the strokes run past the end of the font (to " +
             std::to_string(base + last_end) + ", font " + std::to_string(b.size()) + " bytes)");
    }
    font.glyphs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = table + i * entry;
        const int code = font.first_char + static_cast<int>(i);
        const std::size_t begin = b.u16(at, "glyph offset");
        const std::size_t end = b.u16(at + entry, "glyph offset");
        // A glyph ends where the next one begins, so a decreasing offset would make end - begin
        // wrap to a huge length. Equal offsets are valid and give a glyph without points.
        if (end < begin) {
            fail(std::string(what) + ": the stroke offsets decrease at " + char_name(code));
        }
        Glyph g;
        g.width = fixed ? font.pix_width : b.u16(at + 2, "glyph width");
        g.first_point = static_cast<std::uint32_t>(font.stroke_points.size());
        parse_strokes(b.sub(base + begin, end - begin, "glyph strokes"), code, font, what);
        // parse_strokes may add one point more than there are pairs (the cell's corner), so the
        // count is taken from the growth of the list, not from the byte length.
        g.point_count = static_cast<std::uint32_t>(font.stroke_points.size()) - g.first_point;
        font.glyphs.push_back(g);
    }
}

// Reads the header, then hands over to the raster or vector glyph reader. `what` is the prefix of
// every message, such as "font 2".
Font parse_font(std::span<const std::uint8_t> resource, const std::string& what) {
    const Bytes whole(resource, what);
    const std::uint16_t version = whole.u16(kVersion, "version");
    if (version != 0x200 && version != 0x300) {
        fail(what + ": FONT version " + hex(version) + " is not supported (2.00 and 3.00 are)");
    }
    const std::size_t header = version == 0x300 ? kHeaderSize300 : kHeaderSize200;
    if (resource.size() < header) {
        fail(what + ": truncated header (" + std::to_string(resource.size()) + " of " +
             std::to_string(header) + " bytes)");
    }
    const std::uint32_t size = whole.u32(kSize, "size");
    if (size < header || size > resource.size()) {
        fail(what + ": the size field (" + std::to_string(size) +
             ") is outside the header size and the resource length (" +
             std::to_string(resource.size()) + ")");
    }
    // From here on the font's own size field is the limit, not the resource length, which may be
    // longer because NE resources are padded to the alignment unit. As the size covers at least
    // the header, the fixed header fields below all lie inside.
    const Bytes b(resource.first(size), what);

    Font font;
    font.version = version;
    const std::uint16_t type = b.u16(kType, "type");
    if ((type & kTypeBitsElsewhere) != 0) fail(what + ": the glyph bits are not in the file");
    font.vector = (type & kTypeVector) != 0;
    // The field has 60 bytes and needs no terminator when full, so it ends at the first NUL or
    // after 60 characters.
    for (std::size_t i = 0; i < kCopyrightLength; ++i) {
        const std::uint8_t c = b.u8(kCopyright + i, "copyright");
        if (c == 0) break;
        font.copyright += static_cast<char>(c);
    }
    font.points = b.u16(kPoints, "points");
    font.vert_res = b.u16(kVertRes, "vertical resolution");
    font.horiz_res = b.u16(kHorizRes, "horizontal resolution");
    font.ascent = b.u16(kAscent, "ascent");
    font.internal_leading = b.u16(kInternalLeading, "internal leading");
    font.external_leading = b.u16(kExternalLeading, "external leading");
    font.italic = b.u8(kItalic, "italic") != 0;
    font.underline = b.u8(kUnderline, "underline") != 0;
    font.strike_out = b.u8(kStrikeOut, "strike-out") != 0;
    font.weight = b.u16(kWeight, "weight");
    font.char_set = b.u8(kCharSet, "character set");
    font.pix_width = b.u16(kPixWidth, "pixel width");
    font.pix_height = b.u16(kPixHeight, "pixel height");
    font.pitch_and_family = b.u8(kPitchAndFamily, "pitch and family");
    font.avg_width = b.u16(kAvgWidth, "average width");
    font.max_width = b.u16(kMaxWidth, "maximum width");
    font.first_char = b.u8(kFirstChar, "first character");
    font.last_char = b.u8(kLastChar, "last character");
    font.default_char = b.u8(kDefaultChar, "default character");
    font.break_char = b.u8(kBreakChar, "break character");

    // Both glyph readers take last - first + 1 as an unsigned count; a reversed range such as 50
    // to 40 would give -9 and become enormous. After this check the count is 1 to 256.
    if (font.first_char > font.last_char) {
        fail(what + ": the first character (" + std::to_string(font.first_char) +
             ") comes after the last (" + std::to_string(font.last_char) + ")");
    }
    if (font.pix_height == 0) fail(what + ": the pixel height is 0");
    if (font.vector && font.avg_width == 0) fail(what + ": a vector font with average width 0");

    const std::uint32_t device = b.u32(kDevice, "device name offset");
    // Offset 0 means no device name, and the string stays empty; the face name below is required.
    if (device != 0) font.device_name = b.c_string(device, "device name");
    const std::uint32_t face = b.u32(kFace, "face name offset");
    if (face == 0) fail(what + ": the face name is missing");
    if (face >= b.size()) fail(what + ": the face name lies past the end of the font");
    font.face_name = b.c_string(face, "face name");
    if (font.face_name.empty()) fail(what + ": the face name is empty");

    // Comes last because the glyph readers depend on the fields filled in above.
    if (font.vector) {
        read_vector_glyphs(b, header, font, what);
    } else {
        read_raster_glyphs(b, header, font, what);
    }
    return font;
}

std::vector<Font> parse_ne(std::span<const std::uint8_t> file) {
    const Bytes b(file, "file");
    const std::uint32_t ne = b.u32(kMzNewHeader, "new header offset");
    const std::uint8_t m0 = b.u8(ne, "new header");
    const std::uint8_t m1 = b.u8(ne + 1, "new header");
    // The signature is tested before the full NE header is required, so a PE file or a short
    // foreign one gets a message about its kind rather than its length.
    if (m0 == 'P' && m1 == 'E') fail("a 32-bit (PE) font file: not supported");
    if (m0 != 'N' || m1 != 'E') fail("no NE header at offset " + std::to_string(ne));
    b.need(ne, kNeHeaderSize, "NE header");
    // Both offsets count from the NE header, not from the start of the file. The resident name
    // table is taken as the end of the resource table.
    const std::size_t table = ne + b.u16(ne + kNeResourceTable, "resource table offset");
    const std::size_t table_end = ne + b.u16(ne + kNeResidentNames, "resident name offset");
    if (table_end <= table || table_end > file.size()) {
        fail("the resource table (" + std::to_string(table) + " to " + std::to_string(table_end) +
             ") is empty or lies outside the file");
    }
    // The view starts at the beginning of the file, so offsets remain file offsets, but it stops
    // at the table's end: a table without its closing zero fails there instead of running on into
    // the names.
    const Bytes t(file.first(table_end), "resource table");
    const unsigned shift = t.u16(table, "alignment shift");
    if (shift > kMaxAlignShift) {
        fail("alignment shift " + std::to_string(shift) + " is larger than 16");
    }
    std::vector<Font> fonts;
    // The first type block follows the 16-bit alignment shift. Each block has 8 bytes of its own,
    // with the type and the count in the first 4, and then its 12-byte records.
    std::size_t at = table + 2;
    for (;;) {
        const std::uint16_t type_id = t.u16(at, "resource type");
        if (type_id == 0) break;
        const std::size_t count = t.u16(at + 2, "resource count");
        t.need(at + 8, count * kResourceRecordSize, "resource records");
        // Blocks of other resource types run no rounds here, but their records must still fit the
        // table, since the step to the next block depends on the count.
        for (std::size_t i = 0; i < count && type_id == kResourceFont; ++i) {
            const std::size_t rec = at + 8 + i * kResourceRecordSize;
            // Offset and length are stored in units of 1 << shift bytes: with shift 4, a stored
            // offset of 20h means byte 512 of the file.
            const std::uint64_t offset = std::uint64_t{t.u16(rec, "resource offset")} << shift;
            const std::uint64_t length = std::uint64_t{t.u16(rec + 2, "resource length")} << shift;
            const std::string what = "font " + std::to_string(fonts.size() + 1);
            if (offset > file.size() || length > file.size() - offset) {
                fail(what + ": the resource (offset " + std::to_string(offset) + ", " +
                     std::to_string(length) + " bytes) runs past the end of the file (" +
                     std::to_string(file.size()) + " bytes)");
            }
            fonts.push_back(parse_font(
                file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)),
                what));
        }
        at += 8 + count * kResourceRecordSize;
    }
    if (fonts.empty()) fail("no FONT resources in the file");
    return fonts;
}

}  // namespace

// With characters 32 to 126 and default_char 31, code 200 gets glyphs[31], the glyph of character
// 63. The pointer leads into the glyphs vector, so it holds only as long as that vector is
// unchanged.
const Glyph* Font::glyph(unsigned char c) const {
    if (c >= first_char && c <= last_char) return &glyphs[c - first_char];
    const auto fallback = static_cast<std::size_t>(default_char);
    return fallback < glyphs.size() ? &glyphs[fallback] : nullptr;
}

// The caller must keep x and y in range, as nothing is checked here. With pix_height 16, pixel
// (10, 3) is in strip 1, at byte 16 + 3 = 19 of the glyph, bit 5.
bool Font::pixel(const Glyph& g, int x, int y) const {
    const std::size_t at = g.bits_offset + static_cast<std::size_t>(x >> 3) * pix_height + y;
    return (bits[at] >> (7 - (x & 7)) & 1) != 0;
}

// A view into stroke_points, not a copy; `g` must belong to this font, because its range is not
// checked.
std::span<const StrokePoint> Font::strokes(const Glyph& g) const {
    return std::span(stroke_points).subspan(g.first_point, g.point_count);
}

// Only FormatError becomes a message; other exceptions, such as a failed allocation, pass through
// to the caller.
ReadResult read_fnt(std::span<const std::uint8_t> resource) {
    ReadResult result;
    try {
        result.fonts.push_back(parse_font(resource, "font"));
    } catch (const FormatError& e) {
        result.fonts.clear();
        result.error = e.what;
    }
    return result;
}

// Without the MZ signature the bytes are tried as a bare FONT, so an unrelated file usually ends
// with the message about an unsupported version.
ReadResult read_fon(std::span<const std::uint8_t> file) {
    if (file.size() >= 2 && file[0] == 'M' && file[1] == 'Z') {
        ReadResult result;
        try {
            result.fonts = parse_ne(file);
        } catch (const FormatError& e) {
            result.fonts.clear();
            result.error = e.what;
        }
        return result;
    }
    if (file.size() < 2) {
        ReadResult result;
        result.error = "too short for a font file (" + std::to_string(file.size()) + " bytes)";
        return result;
    }
    return read_fnt(file);
}

}  // namespace fon
