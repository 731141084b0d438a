// fonbuild: writes the program's .FON fonts from free sources.
//
//   fonbuild roman GLYPHS.jhf OUT.FON [GREEK.jhf]
//                                        the vector face "Roman" from Hershey glyphs
//   fonbuild helv FONT.ttf OUT.FON       the raster face "Helv", several sizes
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cp437_strokes.h"
#include "fon_writer.h"
#include "hershey.h"
#include "raster.h"

namespace {

constexpr int kFirst = 32;
constexpr int kLast = 126;
// Both faces hold code page 437 from 01h to FFh.
constexpr int kFirstCp437 = 1;
constexpr int kLastCp437 = 255;
constexpr int kOemCharSet = 255;
// The roman sets draw within y -16..16, cap line at -12, baseline at +9.
constexpr int kGridTop = -16;
constexpr int kGridHeight = 32;
constexpr int kBaseline = 9;

// Pixel heights of the Helv sizes: 8 to 32, with the 13 and 20 the title asks for.
const std::vector<int> kHelvHeights = {8, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 32};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + temp);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + temp);
    }
    std::filesystem::rename(temp, path);
}

// The 95 glyphs of 20h-7Eh of a Hershey set, in grid units from the cell's top left.
std::vector<fonbuild::VectorGlyph> ascii_glyphs(const std::string& jhf_path) {
    const auto hershey = fonbuild::parse_hershey(read_text(jhf_path));
    const int count = kLast - kFirst + 1;
    if (hershey.size() < static_cast<std::size_t>(count)) {
        throw std::runtime_error(jhf_path + ": fewer than 95 glyphs");
    }
    std::vector<fonbuild::VectorGlyph> glyphs;
    for (int i = 0; i < count; ++i) {
        const auto& h = hershey[static_cast<std::size_t>(i)];
        int left = h.left;
        int right = h.right;
        if (right <= left && !h.polylines.empty()) {
            // A glyph recorded without a width (the triplex J): mirror its left margin.
            int min_x = h.polylines[0][0].x;
            int max_x = min_x;
            for (const auto& line : h.polylines) {
                for (const auto& p : line) {
                    min_x = std::min(min_x, p.x);
                    max_x = std::max(max_x, p.x);
                }
            }
            right = max_x + (min_x - left);
        }
        fonbuild::VectorGlyph g;
        g.width = right - left;
        for (const auto& line : h.polylines) {
            std::vector<fonbuild::VectorGlyph::Point> out;
            for (const auto& p : line) out.push_back({p.x - left, p.y - kGridTop});
            g.polylines.push_back(std::move(out));
        }
        glyphs.push_back(std::move(g));
    }
    return glyphs;
}

std::vector<std::uint8_t> build_roman(const std::string& jhf_path, const std::string& greek_path) {
    const std::vector<fonbuild::VectorGlyph> ascii = ascii_glyphs(jhf_path);
    const std::vector<fonbuild::VectorGlyph> greek =
        greek_path.empty() ? std::vector<fonbuild::VectorGlyph>() : ascii_glyphs(greek_path);
    const int count = kLast - kFirst + 1;
    int total = 0;
    int widest = 0;
    for (const auto& g : ascii) total += g.width;
    const std::vector<fonbuild::VectorGlyph> glyphs = fonbuild::cp437_glyphs(ascii, greek);
    for (const auto& g : glyphs) widest = std::max(widest, g.width);
    fonbuild::FontHeader header;
    header.copyright = "Strokes of the Hershey Fonts (A. V. Hershey, NBS)";
    header.face_name = "Roman";
    header.points = kGridHeight * 72 / 96;
    header.ascent = kBaseline - kGridTop;
    header.internal_leading = 0;
    header.weight = 400;
    header.char_set = kOemCharSet;
    header.pix_height = kGridHeight;
    header.pitch_and_family = 0x11;  // roman, variable pitch
    // The average of the ASCII letters and signs: the scale every size is drawn at.
    header.avg_width = (total + count / 2) / count;
    header.max_width = widest;
    header.first_char = kFirstCp437;
    header.last_char = kLastCp437;
    header.default_char = '?' - kFirstCp437;
    header.break_char = ' ' - kFirstCp437;
    const std::vector<std::vector<std::uint8_t>> fonts = {
        fonbuild::write_vector_font(header, glyphs)};
    return fonbuild::write_fon(fonts, "ROMAN", "FONTRES 100,96,96 : Roman");
}

std::vector<std::uint8_t> build_helv(const std::string& font_path) {
    const std::string source = std::filesystem::path(font_path).stem().string();
    std::string copyright = "Rasterised from " + source + ", see FONTS-NOTICE.txt";
    if (copyright.size() > 60) copyright.resize(60);
    const auto sizes = fonbuild::rasterise(font_path, kHelvHeights, "Helv", copyright);
    std::vector<std::vector<std::uint8_t>> fonts;
    std::string description = "FONTRES 100,96,96 : Helv";
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        fonts.push_back(fonbuild::write_raster_font(sizes[i].header, sizes[i].glyphs));
        description += (i == 0 ? " " : ",") + std::to_string(sizes[i].header.pix_height);
    }
    return fonbuild::write_fon(fonts, "HELVB", description);
}

int usage() {
    std::fputs(
        "usage: fonbuild roman GLYPHS.jhf OUT.FON [GREEK.jhf]\n"
        "       fonbuild helv FONT.ttf OUT.FON\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string kind = argv[1];
    try {
        if (kind == "roman" && argc <= 5) {
            write_file(argv[3], build_roman(argv[2], argc == 5 ? argv[4] : ""));
        } else if (kind == "helv" && argc == 4) {
            write_file(argv[3], build_helv(argv[2]));
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fonbuild: %s\n", e.what());
        return 1;
    }
    return 0;
}
