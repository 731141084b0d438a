#!/usr/bin/env python3
"""Convert console fonts (PSF 1 or 2 with a Unicode table) into the adapter's cell fonts.

For each of the 256 code page 437 characters the glyph is looked up by its Unicode code
point in the fonts' Unicode tables, in the order of FAMILIES, so the output is in code
page 437 order whatever the order of the sources. No single source has all 256; the few
8x8 and 8x14 glyphs none has are brought down from the 8x16 one, and the two pointers
10h and 11h and the 8x8 Greek letters the sources get wrong are drawn here. Writes
src/pc/cell_font_data.cpp.

usage: make_cell_fonts.py FONT_DIR OUTPUT   (FONT_DIR: the console fonts, *.psf.gz)
"""
import gzip
import struct
import sys

# Code page 437 to Unicode; 0x00 is blank and 0x01-0x1F, 0x7F are the graphic glyphs.
LOW = [0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB,
       0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C,
       0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194,
       0x25B2, 0x25BC]


def cp437_unicode(byte):
    if byte < 0x20:
        return LOW[byte]
    if byte == 0x7F:
        return 0x2302
    return ord(bytes([byte]).decode("cp437"))


# The pointers 10h and 11h, which the sources only approximate with arrows: drawn here
# at 8x16 (and brought down to the other heights like any missing glyph).
DRAWN = {
    0x10: [0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE,
           0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80, 0x00, 0x00],
    0x11: [0x00, 0x02, 0x06, 0x0E, 0x1E, 0x3E, 0x7E, 0xFE,
           0x7E, 0x3E, 0x1E, 0x0E, 0x06, 0x02, 0x00, 0x00],
}


def rows(*pictures):
    """Glyph rows from pictures of '#' and '.', eight to a row."""
    return [int(r.replace("#", "1").replace(".", "0"), 2) for r in pictures]


# The 8x8 sources carry other glyphs (box pieces, symbols) in place of these Greek
# letters; they are drawn here instead.
DRAWN_8X8 = {
    0xE0: rows("........", "........", ".###.##.", "##.###..", "##..##..", "##.###..", ".###.##.", "........"),
    0xE2: rows("#######.", "##...##.", "##......", "##......", "##......", "##......", "##......", "........"),
    0xE3: rows("........", "#######.", ".##.##..", ".##.##..", ".##.##..", ".##.##..", ".##.##..", "........"),
    0xE4: rows("#######.", "##...##.", ".##.....", "..##....", ".##.....", "##...##.", "#######.", "........"),
    0xE5: rows("........", "........", ".######.", "##.##...", "##.##...", "##.##...", ".###....", "........"),
    0xE7: rows("........", ".###.##.", "##.###..", "...##...", "...##...", "...##...", "...##...", "........"),
    0xE8: rows("######..", "..##....", ".####...", "##..##..", "##..##..", ".####...", "..##....", "######.."),
    0xE9: rows("..###...", ".##.##..", "##...##.", "#######.", "##...##.", ".##.##..", "..###...", "........"),
    0xEA: rows("..###...", ".##.##..", "##...##.", "##...##.", ".##.##..", ".##.##..", "###.###.", "........"),
    0xEB: rows("..####..", ".##.....", "..##....", ".#####..", "##..##..", "##..##..", ".####...", "........"),
    0xED: rows("......##", ".....##.", ".######.", "##.##.##", "##.##.##", ".######.", ".##.....", "##......"),
}

# Characters whose source glyph at a height is another character (the 8x14 sources give
# a copyright sign for superscript n): brought down from the 8x16 glyph instead.
BROUGHT_DOWN = {14: {0xFC}}

# Source fonts of each height, searched in this order for each character.
FAMILIES = ["Uni2", "FullGreek", "Uni1", "Lat15"]


def read_psf(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        width, length, offset = 8, height, 4
        has_table = bool(mode & 6)
        glyphs = [data[offset + i * length: offset + (i + 1) * length] for i in range(count)]
        table = {}
        if has_table:
            pos = offset + count * length
            for i in range(count):
                while True:
                    (u,) = struct.unpack_from("<H", data, pos)
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u != 0xFFFE:
                        table.setdefault(u, i)
        return width, height, glyphs, table
    if data[:4] == b"\x72\xb5\x4a\x86":
        _, header, flags, count, length, height, width = struct.unpack_from("<7I", data, 4)
        glyphs = [data[header + i * length: header + (i + 1) * length] for i in range(count)]
        table = {}
        if flags & 1:
            pos = header + count * length
            for i in range(count):
                while data[pos] != 0xFF:
                    if data[pos] == 0xFE:
                        pos += 1
                        continue
                    b = data[pos]
                    n = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                    ch = data[pos:pos + n].decode("utf-8")
                    table.setdefault(ord(ch), i)
                    pos += n
                pos += 1
        return width, height, glyphs, table
    raise SystemExit(f"{path}: not a PSF font")


BLANKS = {0x0020, 0x00A0}


def lookup(fonts, u):
    """The first source glyph for u; an empty glyph for a character that is not a blank
    (some sources have them) does not count."""
    for _, glyphs, table in fonts:
        if u in table:
            glyph = glyphs[table[u]]
            if any(glyph) or u in BLANKS:
                return glyph
    return None


def condense(glyph16, height):
    """A 16-line glyph brought down to 14 lines (top and bottom dropped) or 8 (pairs merged)."""
    if height == 14:
        return glyph16[1:15]
    return bytes(glyph16[2 * i] | glyph16[2 * i + 1] for i in range(8))


def load(font_dir, height):
    fonts = []
    for family in FAMILIES:
        path = f"{font_dir}/{family}-VGA{height}.psf.gz"
        width, h, glyphs, table = read_psf(path)
        if width != 8 or h != height:
            raise SystemExit(f"{path}: {width}x{h}, wanted 8x{height}")
        fonts.append((path, glyphs, table))
    return fonts


def convert(font_dir):
    """The three cell fonts, 256 glyphs each, and the characters taken from another height."""
    by_height = {h: load(font_dir, h) for h in (8, 14, 16)}
    result, notes = {}, []
    for height in (16, 14, 8):
        rows = []
        for byte in range(256):
            u = cp437_unicode(byte)
            if byte == 0:
                glyph = bytes(height)
            elif byte in BROUGHT_DOWN.get(height, set()):
                glyph = None
            elif height == 8 and byte in DRAWN_8X8:
                glyph = bytes(DRAWN_8X8[byte])
            elif byte in DRAWN:
                glyph = bytes(DRAWN[byte]) if height == 16 else None
            else:
                glyph = lookup(by_height[height], u)
            if glyph is None and height != 16:
                glyph = condense(result[16][byte], height)
                notes.append(f"8x{height} {byte:02X} from 8x16")
            if glyph is None:
                raise SystemExit(f"8x{height}: no glyph for {byte:02X} (U+{u:04X})")
            rows.append(bytes(glyph[:height]))
        result[height] = rows
    return result, notes


def emit(name, height, rows):
    out = [f"const std::array<std::uint8_t, 256 * {height}> {name} = {{{{"]
    for byte, glyph in enumerate(rows):
        out.append("    " + ", ".join(f"0x{b:02X}" for b in glyph) + f",  // {byte:02X}")
    out.append("}};")
    return "\n".join(out)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    font_dir, output = argv[1], argv[2]
    fonts, notes = convert(font_dir)
    for note in notes:
        print(note, file=sys.stderr)
    parts = [emit(f"kCellFont{h}", h, fonts[h]) for h in (8, 14, 16)]
    sources = ", ".join(f"{f}-VGA{{8,14,16}}" for f in FAMILIES)
    text = (
        "// Generated by tools/make_cell_fonts.py from the console fonts\n"
        f"// {sources}\n// (see data/notice/cell-fonts.txt). Do not edit.\n"
        "#include \"pc/cell_font.h\"\n\nnamespace pc::cell_font_data {\n\n"
        + "\n\n".join(parts) + "\n\n}  // namespace pc::cell_font_data\n")
    with open(output, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
