// The fonts our builder wrote at build time, read back with our reader and compared with
// their sources; and the builder's refusal of bad sources.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gfx/fon.h"

namespace {

namespace fs = std::filesystem;

// The fonts under the build folder are read back and held against what they were made from, so the
// build must have written them, and the list of sources, before these tests run. For ROMAN.FON,
// hershey_glyphs() parses the source text independently and the strokes must match point for
// point; the characters beyond ASCII are compared with their base letters instead. HELVB.FON is
// checked by its metrics and pixels. The last test runs the builder itself on broken sources and
// looks at its exit status, output and message.
const fs::path kBuild = JOX_BUILD_DIR;

// A file that cannot be opened gives an empty vector, which read_built() reports.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "name path" lines the build wrote: where it found the glyph sources.
std::map<std::string, std::string> font_sources() {
    // Stays empty when the list is missing; callers check for their name before using at(). Fields
    // are split at white space, and a later line of the same name wins.
    std::map<std::string, std::string> sources;
    std::ifstream in(kBuild / "tools" / "font-sources.txt");
    std::string name;
    std::string path;
    while (in >> name >> path) sources[name] = path;
    return sources;
}

fon::ReadResult read_built(const char* name) {
    const auto bytes = read_bytes(kBuild / name);
    // ASSERT needs a function returning void, so this only records the failure and goes on;
    // callers stop on ok().
    EXPECT_FALSE(bytes.empty()) << name << " was not built";
    return fon::read_fon(bytes);
}

// One Hershey glyph as its bounds and the polylines in the cell's grid (origin at the
// left bound, top of the cell 16 units above the data's zero line).
struct Expected {
    // Bounds in the data's own units, counted from its centre, so left is normally negative.
    int left = 0;
    int right = 0;
    std::vector<std::vector<std::pair<int, int>>> lines;
};

// A glyph's text has its number in columns 0 to 4, the count of character pairs in 5 to 7, then
// the pairs. The first pair is the bounds and is included in the count.
std::vector<Expected> hershey_glyphs(const std::string& path) {
    std::vector<Expected> glyphs;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Eight columns of header and the two bounds characters are the least a glyph can have;
        // blank lines drop out here too.
        if (line.size() < 10) continue;
        const int count = std::stoi(line.substr(5, 3));
        std::string data = line.substr(8);
        std::string more;
        // Long glyphs run over several lines. The size is tested first, so a complete glyph does
        // not swallow the line of the next one.
        while (data.size() < 2U * static_cast<unsigned>(count) && std::getline(in, more))
            data += more;
        Expected g;
        // Coordinates are letters counted from R: J is -8 and Z is 8, which makes a glyph 16 wide.
        g.left = data[0] - 'R';
        g.right = data[1] - 'R';
        g.lines.emplace_back();
        for (std::size_t i = 2; i + 1 < data.size(); i += 2) {
            // A blank followed by R is no point but lifts the pen, so a new polyline begins.
            if (data[i] == ' ' && data[i + 1] == 'R') {
                g.lines.emplace_back();
            } else {
                // With a left bound of -8, the pair "R[" becomes x = 0 + 8 = 8 and y = 9 + 16 =
                // 25, a point on the baseline.
                g.lines.back().push_back({data[i] - 'R' - g.left, data[i + 1] - 'R' + 16});
            }
        }
        // A glyph with bounds only, such as the space, leaves an empty polyline, which the font's
        // strokes can never produce.
        std::erase_if(g.lines, [](const auto& l) { return l.empty(); });
        glyphs.push_back(g);
    }
    return glyphs;
}

TEST(FonBuilder, RomanHoldsTheHersheyStrokes) {
    const auto sources = font_sources();
    ASSERT_TRUE(sources.count("roman")) << "font-sources.txt names no roman source";
    const auto expected = hershey_glyphs(sources.at("roman"));
    // One for each character from 32 to 126; the loop below indexes them by c - 32.
    ASSERT_GE(expected.size(), 95u);

    const fon::ReadResult r = read_built("ROMAN.FON");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.fonts.size(), 1u);
    const fon::Font& f = r.fonts[0];
    EXPECT_EQ(f.face_name, "Roman");
    EXPECT_TRUE(f.vector);
    EXPECT_EQ(f.first_char, 1);  // code page 437 from 01h to FFh
    EXPECT_EQ(f.last_char, 255);
    EXPECT_EQ(f.pix_height, 32);
    EXPECT_EQ(f.ascent, 25);  // baseline 9 units below the zero line
    // Zero marks a proportional font: the widths are in the glyphs.
    EXPECT_EQ(f.pix_width, 0);
    ASSERT_EQ(f.glyphs.size(), 255u);

    long total = 0;
    for (int c = 32; c <= 126; ++c) {
        SCOPED_TRACE(std::string("character ") + static_cast<char>(c));
        const Expected& e = expected[static_cast<std::size_t>(c - 32)];
        const fon::Glyph& g = *f.glyph(static_cast<unsigned char>(c));
        if (e.right > e.left) {
            EXPECT_EQ(g.width, e.right - e.left);
        } else {
            EXPECT_GT(g.width, 0);  // the glyph the data leaves without a width gets one
        }
        total += g.width;
        std::vector<std::vector<std::pair<int, int>>> got;
        for (const fon::StrokePoint& p : f.strokes(g)) {
            if (!p.draw) got.emplace_back();
            // Also keeps back() below from being called on an empty list.
            ASSERT_FALSE(got.empty()) << "a stroke before the first move";
            got.back().push_back({p.x, p.y});
        }
        // Order and direction of the points count, not just the shape.
        EXPECT_EQ(got, e.lines);
    }
    // Adding 47, half of 95, rounds to the nearest: a total of 1947 gives 20, 1948 gives 21.
    EXPECT_EQ(f.avg_width, (total + 47) / 95);  // the ASCII set's: sizes as before
}

// The strokes of a glyph as polylines.
std::vector<std::vector<std::pair<int, int>>> lines_of(const fon::Font& f, unsigned char c) {
    std::vector<std::vector<std::pair<int, int>>> got;
    for (const fon::StrokePoint& p : f.strokes(*f.glyph(c))) {
        // A first point that draws opens a line here instead of failing, so back() always has one.
        if (!p.draw || got.empty()) got.emplace_back();
        got.back().push_back({p.x, p.y});
    }
    return got;
}

// Accented letters of code page 437 and their base letters.
constexpr std::pair<unsigned char, char> kAccented[] = {
    {0x80, 'C'}, {0x81, 'u'}, {0x82, 'e'}, {0x83, 'a'}, {0x84, 'a'}, {0x85, 'a'}, {0x86, 'a'},
    {0x87, 'c'}, {0x88, 'e'}, {0x89, 'e'}, {0x8A, 'e'}, {0x8B, 'i'}, {0x8C, 'i'}, {0x8D, 'i'},
    {0x8E, 'A'}, {0x8F, 'A'}, {0x90, 'E'}, {0x93, 'o'}, {0x94, 'o'}, {0x95, 'o'}, {0x96, 'u'},
    {0x97, 'u'}, {0x98, 'y'}, {0x99, 'O'}, {0x9A, 'U'}, {0xA0, 'a'}, {0xA1, 'i'}, {0xA2, 'o'},
    {0xA3, 'u'}, {0xA4, 'n'}, {0xA5, 'N'},
};

TEST(FonBuilder, RomanDrawsEveryCodePage437Character) {
    const fon::ReadResult r = read_built("ROMAN.FON");
    ASSERT_TRUE(r.ok()) << r.error;
    const fon::Font& f = r.fonts[0];
    const auto question = lines_of(f, '?');
    // 255 is left out like the space, being the no-break space of code page 437.
    for (int c = 1; c <= 254; ++c) {
        if (c == ' ') continue;
        SCOPED_TRACE("character " + std::to_string(c));
        const auto got = lines_of(f, static_cast<unsigned char>(c));
        EXPECT_FALSE(got.empty());
        EXPECT_GT(f.glyph(static_cast<unsigned char>(c))->width, 0);
        if (c != '?') {
            EXPECT_NE(got, question) << "drawn as the default character";
        }
    }
    // An accented letter is its base letter (a capital squeezed lower) with more strokes:
    // never the base letter alone.
    for (const auto& [c, base] : kAccented) {
        SCOPED_TRACE("character " + std::to_string(c));
        const auto accented = lines_of(f, c);
        const auto plain = lines_of(f, static_cast<unsigned char>(base));
        EXPECT_NE(accented, plain);
        if (base != 'i') {  // i loses its dot
            EXPECT_GT(accented.size(), plain.size());
        }
        // An accent must not change how far the text advances.
        EXPECT_EQ(f.glyph(c)->width, f.glyph(static_cast<unsigned char>(base))->width);
    }
}

TEST(FonBuilder, HelvSizesCoverTheTitleAndAreWellFormed) {
    const fon::ReadResult r = read_built("HELVB.FON");
    ASSERT_TRUE(r.ok()) << r.error;
    std::vector<int> heights;
    for (const fon::Font& f : r.fonts) {
        SCOPED_TRACE(f.pix_height);
        heights.push_back(f.pix_height);
        EXPECT_EQ(f.face_name, "Helv");
        EXPECT_FALSE(f.vector);
        EXPECT_EQ(f.weight, 700);
        EXPECT_EQ(f.first_char, 1);
        EXPECT_EQ(f.last_char, 255);
        EXPECT_GT(f.ascent, f.pix_height / 2);
        // With the check above, a font 13 high may have an ascent of 7 to 12, which leaves at
        // least one row below the baseline.
        EXPECT_LT(f.ascent, f.pix_height);
        for (int c = 1; c <= 254; ++c) {
            if (c == ' ') continue;
            EXPECT_GT(f.glyph(static_cast<unsigned char>(c))->ink, 0u) << "character " << c;
        }
        // Accented letters are not their base letter (at 8 pixels an accent may merge).
        if (f.pix_height >= 13) {
            for (const auto& [c, base] : kAccented) {
                const fon::Glyph& a = *f.glyph(c);
                const fon::Glyph& b = *f.glyph(static_cast<unsigned char>(base));
                // Unequal widths settle it at once, so the pixel loops run only where x is within
                // both glyphs.
                bool differs = a.width != b.width;
                for (int y = 0; y < f.pix_height && !differs; ++y)
                    for (int x = 0; x < a.width && !differs; ++x)
                        differs = f.pixel(a, x, y) != f.pixel(b, x, y);
                EXPECT_TRUE(differs) << "character " << int{c};
            }
        }
        const fon::Glyph& space = *f.glyph(' ');
        EXPECT_EQ(space.ink, 0u);
        EXPECT_GT(space.width, 0);
        // Some ink on the top and bottom rows of the tallest glyphs: the size is filled.
        bool top = false;
        // One glyph touching an edge is enough, and either of the two outermost rows counts: 0 or
        // 1, and 11 or 12 at a height of 13.
        bool bottom = false;
        for (const fon::Glyph& g : f.glyphs) {
            for (int x = 0; x < g.width; ++x) {
                top = top || f.pixel(g, x, 0) || f.pixel(g, x, 1);
                bottom =
                    bottom || f.pixel(g, x, f.pix_height - 1) || f.pixel(g, x, f.pix_height - 2);
            }
        }
        EXPECT_TRUE(top);
        EXPECT_TRUE(bottom);
    }
    ASSERT_FALSE(heights.empty());
    EXPECT_LE(heights.front(), 8);
    EXPECT_GE(heights.back(), 32);
    // Only with the sizes in rising order are front and back, tested above, the smallest and the
    // largest.
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()));
    for (int wanted : {13, 20}) {
        EXPECT_NE(std::find(heights.begin(), heights.end(), wanted), heights.end()) << wanted;
    }
}

TEST(FonBuilder, RefusesBadSourcesWithAMessage) {
    const fs::path dir = fs::temp_directory_path() / ("fon_builder_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* name;
        const char* jhf;  // nullptr: no file at all
    };
    // The third row spoils the count's columns; the last announces nine pairs, 18 characters, and
    // holds four. The second is a sound glyph, but a single one.
    const Case cases[] = {
        {"missing file", nullptr},
        {"too few glyphs", "12345  1JZ\n"},
        {"bad vertex count", "12345 x1JZ\n"},
        {"glyph cut short", "12345  9JZRR\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir / "source.jhf";
        const fs::path out = dir / "OUT.FON";
        // Leftovers of the previous row would otherwise stand in for the missing file, or for
        // output that this run never wrote.
        fs::remove(source);
        fs::remove(out);
        if (c.jhf != nullptr) std::ofstream(source) << c.jhf;
        const std::string command = (kBuild / "tools" / "fonbuild").string() + " roman " +
                                    source.string() + " " + out.string() + " 2>" +
                                    (dir / "err.txt").string();
        const int status = std::system(command.c_str());
        EXPECT_NE(status, 0);
        // A refused source must leave no partial font behind, which a later step could take for a
        // finished one.
        EXPECT_FALSE(fs::exists(out));
        std::ifstream err(dir / "err.txt");
        const std::string message{std::istreambuf_iterator<char>(err), {}};
        EXPECT_NE(message.find("fonbuild: "), std::string::npos) << message;
    }
    fs::remove_all(dir);
}

}  // namespace
