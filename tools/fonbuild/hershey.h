// Reading Hershey glyphs in the .jhf text form: one glyph per line (continuation lines
// joined), ASCII 32 upward in order. Coordinates are letters: value = code - 'R'; the
// pair " R" lifts the pen.
#pragma once

#include <string>
#include <vector>

namespace fonbuild {

struct HersheyGlyph {
    struct Point {
        int x;
        int y;
    };
    int left = 0;  // bounds: the advance is right - left
    int right = 0;
    std::vector<std::vector<Point>> polylines;  // y downward, baseline at +9 in roman sets
};

// The glyphs of `text` in file order. Throws std::runtime_error naming the line at fault.
std::vector<HersheyGlyph> parse_hershey(const std::string& text);

}  // namespace fonbuild
