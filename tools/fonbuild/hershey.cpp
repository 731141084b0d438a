/*
 * Turns .jhf text into glyphs, each with its two bounds and its polylines. A record is read by
 * fixed columns, counted from 0: the vertex count in 5 to 7, then coordinate pairs from 8 on,
 * which may run over several lines. A malformed record throws and ends the parse, so the caller
 * gets every glyph or none.
 */
#include "hershey.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

namespace fonbuild {

namespace {

int value(char c) {
    return static_cast<int>(c) - 'R';
}

[[noreturn]] void fail(int line, const std::string& what) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

}  // namespace

std::vector<HersheyGlyph> parse_hershey(const std::string& text) {
    std::vector<HersheyGlyph> glyphs;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        // Eight header columns and one coordinate pair make 10, the least that a count of 1 needs.
        if (line.size() < 10) fail(number, "too short for a glyph");
        const std::string count_text = line.substr(5, 3);
        int count = 0;
        for (char c : count_text) {
            if (c == ' ') continue;
            if (std::isdigit(static_cast<unsigned char>(c)) == 0) fail(number, "bad vertex count");
            count = count * 10 + (c - '0');
        }
        // The count includes the bounds pair, so a glyph without strokes has 1; reading data[0]
        // and data[1] below relies on it.
        if (count < 1) fail(number, "vertex count below 1");
        std::string data = line.substr(8);
        const std::size_t wanted = 2 * static_cast<std::size_t>(count);
        while (data.size() < wanted) {  // the glyph continues on the next line
            std::string more;
            if (!std::getline(in, more)) fail(number, "glyph cut short at the end of the file");
            ++number;
            if (!more.empty() && more.back() == '\r') more.pop_back();
            data += more;
        }
        if (data.size() != wanted) fail(number, "more coordinates than the vertex count says");

        HersheyGlyph g;
        g.left = value(data[0]);
        g.right = value(data[1]);
        std::vector<HersheyGlyph::Point> current;
        for (std::size_t i = 2; i < data.size(); i += 2) {
            if (data[i] == ' ' && data[i + 1] == 'R') {
                if (!current.empty()) g.polylines.push_back(std::move(current));
                // A moved-from vector has no guaranteed contents, so it is emptied before the next
                // stroke.
                current.clear();
                continue;
            }
            current.push_back({value(data[i]), value(data[i + 1])});
        }
        if (!current.empty()) g.polylines.push_back(std::move(current));
        glyphs.push_back(std::move(g));
    }
    return glyphs;
}

}  // namespace fonbuild
