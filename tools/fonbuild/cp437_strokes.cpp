/*
 * Draws the characters 1 to 255 of code page 437 as polylines, starting from a finished set of
 * ASCII glyphs and, if there is one, a Greek set. cp437_glyphs() makes a Builder, which measures
 * the ASCII set once and then asks glyph() for each code in turn. glyph() copies an ASCII glyph,
 * reshapes or combines some, or draws a symbol from lines, ellipses and hatched areas. Points are
 * whole grid units with y growing downwards, so a smaller y is higher up. The transforms return
 * new glyphs and leave the source sets as they are.
 */
#include "cp437_strokes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace fonbuild {
namespace {

using Point = VectorGlyph::Point;
using Line = std::vector<Point>;

constexpr int kBaseline = 25;  // grid units from the top
// Top of the capitals. turned() uses it with kBaseline to find the middle of a character.
constexpr int kCap = 4;
// Lower edge of the cell. Full blocks, shades and the downward box arms end here, and top_of()
// starts its search from it.
constexpr int kBottom = 32;
constexpr double kPi = 3.14159265358979323846;

// Measures taken from the ASCII set, so that accents and symbols suit its letters. The constructor
// replaces both defaults.
struct Metrics {
    int x_height = 11;  // top of the small letters
    int cell = 20;      // width of a symbol's cell
};

// Holds only views of the two sets, so the caller's glyphs must outlive it. Nothing in it changes
// after the constructor, so glyph() gives the same result for a code whenever it is asked.
class Builder {
  public:
    Builder(std::span<const VectorGlyph> ascii, std::span<const VectorGlyph> greek)
        : ascii_(ascii), greek_(greek) {
        // This check must come before the first at(), which indexes without a check of its own. 95
        // glyphs are the codes 32 to 126. A Greek set of another size is not an error: greek()
        // then falls back to the ASCII letters.
        if (ascii_.size() != 95) throw std::runtime_error("the ASCII set needs 95 glyphs");
        m_.x_height = top_of(at('x'));
        // Symbols get the width of the small n, so they sit among the letters at a usual width.
        m_.cell = at('n').width;
    }

    // Code c lands at index c - 1, because code 0 is left out: "A", code 65, is element 64, and
    // the result has 255 elements.
    std::vector<VectorGlyph> build() {
        std::vector<VectorGlyph> out;
        for (int c = 1; c <= 255; ++c) out.push_back(glyph(c));
        return out;
    }

  private:
    // c must lie from 32 to 126, since the index is not checked: "x", code 120, is glyph 88.
    const VectorGlyph& at(char c) const {
        return ascii_[static_cast<std::size_t>(static_cast<unsigned char>(c) - 32)];
    }

    // The highest point is the smallest y. A glyph without strokes, such as a blank, gives
    // kBottom.
    static int top_of(const VectorGlyph& g) {
        int top = kBottom;
        for (const Line& l : g.polylines)
            for (const Point& p : l) top = std::min(top, p.y);
        return top;
    }

    // --- transforms ---------------------------------------------------------------
    static VectorGlyph map(const VectorGlyph& g, double sx, double sy, double ox, double oy,
                           double dx, double dy) {
        // Scales about the point (ox, oy), which stays where it is, then shifts by (dx, dy) and
        // rounds to the grid. The width is copied unscaled, so a caller that narrows the glyph
        // must set it afterwards, as small() does.
        VectorGlyph r;
        r.width = g.width;
        for (const Line& l : g.polylines) {
            Line out;
            for (const Point& p : l)
                out.push_back({static_cast<int>(std::lround(ox + (p.x - ox) * sx + dx)),
                               static_cast<int>(std::lround(oy + (p.y - oy) * sy + dy))});
            r.polylines.push_back(std::move(out));
        }
        return r;
    }
    // A capital made lower to leave room for an accent above it.
    static VectorGlyph squeezed(const VectorGlyph& g) {
        // The baseline is the fixed point, so the foot stays on it and only the top comes down: y
        // 4 becomes 25 - 21 * 0.78 = 8.62, rounded to 9. The width of the letter is kept.
        return map(g, 1.0, 0.78, 0, kBaseline, 0, 0);
    }
    // Smaller, its baseline raised to `baseline`.
    static VectorGlyph small(const VectorGlyph& g, double scale, double baseline, double dx) {
        // The scaling is about the normal baseline, and the shift then moves that line to
        // `baseline`. At scale 0.6 and baseline 14 a point at y 4 goes to 12.4 and then to 1.4,
        // rounded to 1.
        VectorGlyph r = map(g, scale, scale, 0, kBaseline, dx, baseline - kBaseline);
        r.width = static_cast<int>(std::lround(g.width * scale));
        return r;
    }
    // A half turn about the middle of the capital height, y 14.5, then a move down by `drop`. With
    // a drop of 5, y 4 becomes 30 and y 25 becomes 9, so the sign hangs below the baseline.
    // Turning about half the width keeps it within its own cell.
    static VectorGlyph turned(const VectorGlyph& g, double drop) {
        const double cy = (kCap + kBaseline) / 2.0;
        VectorGlyph r = map(g, -1.0, -1.0, g.width / 2.0, cy, 0, drop);
        r.width = g.width;
        return r;
    }
    // Appends the strokes of `from`, moved right by dx. The width of `to` is not touched, so
    // callers that need more room set it themselves. The two must be different glyphs, because
    // appending to the list being walked would invalidate the loop.
    static void add(VectorGlyph& to, const VectorGlyph& from, int dx) {
        for (const Line& l : from.polylines) {
            Line out;
            for (const Point& p : l) out.push_back({p.x + dx, p.y});
            to.polylines.push_back(std::move(out));
        }
    }
    // Drops a stroke only if all its points are above the small letters by more than one unit:
    // with x_height 11, every y must be 9 or less. The stem survives because it reaches lower.
    static VectorGlyph without_dot(const VectorGlyph& g, int x_height) {
        VectorGlyph r;
        r.width = g.width;
        for (const Line& l : g.polylines) {
            const bool above =
                std::all_of(l.begin(), l.end(), [&](const Point& p) { return p.y < x_height - 1; });
            if (!above) r.polylines.push_back(l);
        }
        return r;
    }

    // --- strokes ------------------------------------------------------------------
    static void line(VectorGlyph& g, std::initializer_list<Point> points) {
        g.polylines.emplace_back(points);
    }
    static void poly(VectorGlyph& g, Line points) { g.polylines.push_back(std::move(points)); }
    // An ellipse as a closed polyline.
    static void ellipse(VectorGlyph& g, double cx, double cy, double rx, double ry,
                        int steps = 16) {
        Line l;
        // The count includes `steps` itself, so the last point repeats the first and closes the
        // outline: 16 steps give 17 points.
        for (int i = 0; i <= steps; ++i) {
            const double a = 2 * kPi * i / steps;
            l.push_back({static_cast<int>(std::lround(cx + rx * std::cos(a))),
                         static_cast<int>(std::lround(cy + ry * std::sin(a)))});
        }
        g.polylines.push_back(std::move(l));
    }
    // A solid shape: horizontal lines across it, one per unit, between left(y) and right(y).
    template <typename Left, typename Right>
    static void hatch(VectorGlyph& g, int y0, int y1, Left left, Right right) {
        // Both end rows are drawn. The edges are rounded before they are compared, so a tip where
        // they meet gives a line of one point and a row whose edges have crossed is skipped.
        for (int y = y0; y <= y1; ++y) {
            const int a = static_cast<int>(std::lround(left(y)));
            const int b = static_cast<int>(std::lround(right(y)));
            if (b >= a) line(g, {{a, y}, {b, y}});
        }
    }
    static void box(VectorGlyph& g, int x0, int y0, int x1, int y1) {
        // Corners are included: from 6 to 8 is three rows.
        hatch(
            g, y0, y1, [&](int) { return x0; }, [&](int) { return x1; });
    }
    static void disc(VectorGlyph& g, double cx, double cy, double r) {
        // Only whole rows inside the circle are used. The max() keeps a tiny negative from
        // rounding out of the square root. For radius 1.2 at (10, 15) the rows are 14 to 16, each
        // from x 9 to 11.
        hatch(
            g, static_cast<int>(std::ceil(cy - r)), static_cast<int>(std::floor(cy + r)),
            [&](int y) { return cx - std::sqrt(std::max(0.0, r * r - (y - cy) * (y - cy))); },
            [&](int y) { return cx + std::sqrt(std::max(0.0, r * r - (y - cy) * (y - cy))); });
    }
    // An empty glyph of the common symbol width, on which most drawn characters start.
    VectorGlyph symbol() const {
        VectorGlyph g;
        g.width = m_.cell;
        return g;
    }

    // --- accents, centred on cx with their foot at `foot` -------------------------
    enum class Accent { acute, grave, circumflex, diaeresis, ring, tilde, cedilla };

    // The shapes build upwards from `foot`, because y falls towards the top. Most strokes are
    // drawn twice, one unit apart, to make them heavier. The cedilla ignores `foot` and hangs from
    // the baseline.
    static void accent(VectorGlyph& g, Accent a, int cx, int foot) {
        switch (a) {
            case Accent::acute:
                line(g, {{cx - 2, foot}, {cx + 2, foot - 4}});
                line(g, {{cx - 1, foot}, {cx + 3, foot - 4}});
                return;
            case Accent::grave:
                line(g, {{cx + 2, foot}, {cx - 2, foot - 4}});
                line(g, {{cx + 1, foot}, {cx - 3, foot - 4}});
                return;
            case Accent::circumflex:
                line(g, {{cx - 4, foot}, {cx, foot - 4}, {cx + 4, foot}});
                line(g, {{cx - 3, foot}, {cx, foot - 3}, {cx + 3, foot}});
                return;
            case Accent::diaeresis:
                box(g, cx - 4, foot - 2, cx - 2, foot);
                box(g, cx + 2, foot - 2, cx + 4, foot);
                return;
            case Accent::ring:
                ellipse(g, cx, foot - 2, 2.5, 2.5, 12);
                return;
            case Accent::tilde:
                line(g, {{cx - 5, foot},
                         {cx - 3, foot - 2},
                         {cx - 1, foot - 2},
                         {cx + 1, foot},
                         {cx + 3, foot},
                         {cx + 5, foot - 2}});
                line(g, {{cx - 5, foot - 1},
                         {cx - 3, foot - 3},
                         {cx - 1, foot - 3},
                         {cx + 1, foot - 1},
                         {cx + 3, foot - 1},
                         {cx + 5, foot - 3}});
                return;
            case Accent::cedilla:
                line(g, {{cx, kBaseline},
                         {cx, kBaseline + 2},
                         {cx + 2, kBaseline + 3},
                         {cx + 2, kBaseline + 5},
                         {cx, kBaseline + 6},
                         {cx - 2, kBaseline + 6}});
                return;
        }
    }

    // The order matters: the dot of the i goes first, and a capital is squeezed before its top is
    // measured, so that the accent stands on the new height. A capital with its top at 4 comes
    // down to 9 and gets its accent's foot at 7. For small letters the foot is two units above the
    // x height.
    VectorGlyph accented(char base, Accent a) const {
        const bool capital = base >= 'A' && base <= 'Z';
        VectorGlyph g = at(base);
        if (base == 'i') g = without_dot(g, m_.x_height);
        int foot = m_.x_height - 2;
        // A cedilla needs no room above, so a capital C keeps its full height.
        if (a == Accent::cedilla) {
            foot = kBaseline;
        } else if (capital) {
            g = squeezed(g);
            foot = top_of(g) - 2;
        }
        accent(g, a, g.width / 2, foot);
        return g;
    }

    VectorGlyph pair(char a, char b) const {
        // Two letters joined: the second overlaps the first's right side.
        VectorGlyph g = at(a);
        // The overlap is a quarter of the first letter, in whole units: a width of 20 puts the
        // second letter at 15, and the total is 15 plus its width.
        const int shift = at(a).width - at(a).width / 4;
        add(g, at(b), shift);
        g.width = shift + at(b).width;
        return g;
    }

    // The Greek set is indexed by Latin letters, in the same order as the ASCII set. If it does
    // not have exactly 95 glyphs the Latin letter itself is returned, so the table still has a
    // glyph in every place.
    VectorGlyph greek(char latin) const {
        if (greek_.size() == 95)
            return greek_[static_cast<std::size_t>(static_cast<unsigned char>(latin) - 32)];
        return at(latin);
    }

    // Box drawing: the arms from the centre, 1 single, 2 double (up, down, left, right).
    VectorGlyph box_drawing(int up, int down, int left, int right) const {
        VectorGlyph g = symbol();
        const int cx = g.width / 2;
        // Half of kBottom, so the upward and downward arms are equally long.
        const int cy = 16;
        auto arm = [&](int kind, int dx, int dy) {
            if (kind == 0) return;
            // The edge that the arm runs to: 0 on the left or top, the full width or kBottom on
            // the other side. Reaching the very edge lets lines in neighbouring cells join.
            const int ex = dx < 0 ? 0 : dx > 0 ? g.width : cx;
            const int ey = dy < 0 ? 0 : dy > 0 ? kBottom : cy;
            if (kind == 1) {
                line(g, {{cx, cy}, {dx != 0 ? ex : cx, dy != 0 ? ey : cy}});
                return;
            }
            // The two lines of a double arm lie 2 units either side of the centre and begin 2
            // units beyond it, so that the outer corner of two double arms closes. In a cell 20
            // wide the right arm runs from x 8 to 20 at y 14 and 18.
            for (int o : {-2, 2}) {
                if (dx != 0)
                    line(g, {{cx - 2 * dx, cy + o}, {ex, cy + o}});
                else
                    line(g, {{cx + o, cy - 2 * dy}, {cx + o, ey}});
            }
        };
        arm(up, 0, -1);
        arm(down, 0, 1);
        arm(left, -1, 0);
        arm(right, 1, 0);
        return g;
    }

    // Diagonals `spacing` units apart; a smaller spacing gives a darker shade.
    VectorGlyph shade(int spacing) const {
        VectorGlyph g = symbol();
        // Starting left of the cell brings in the lines that cross only its upper left part;
        // without them that corner would stay empty.
        for (int k = -kBottom; k < g.width + kBottom; k += spacing) {
            // Lines of slope 1 clipped to the cell.
            int x0 = k, y0 = kBottom, x1 = k + kBottom, y1 = 0;
            // At slope 1 whatever is cut from x is cut from y too. For k = -6 the line enters at
            // (0, 26); for k = 0 in a cell 20 wide it leaves at (20, 12).
            if (x0 < 0) {
                y0 -= -x0;
                x0 = 0;
            }
            if (x1 > g.width) {
                y1 += x1 - g.width;
                x1 = g.width;
            }
            // Lines that miss the cell, or only touch its corner as for k = -32, have no length
            // left and are dropped.
            if (x1 > x0) line(g, {{x0, y0}, {x1, y1}});
        }
        return g;
    }

    // The corners are included, so a block drawn from 0 to the cell's width reaches both edges.
    VectorGlyph block(int x0, int y0, int x1, int y1) const {
        VectorGlyph g = symbol();
        box(g, x0, y0, x1, y1);
        return g;
    }

    // (dx, dy) is a unit step along one axis, and as y grows downwards (0, -1) points up. The
    // shaft reaches 8 units each way from the centre (cx, 15), whether it has one head or two.
    VectorGlyph arrow(int dx, int dy, bool both, bool base) const {
        VectorGlyph g = symbol();
        const int cx = g.width / 2;
        const int cy = 15;
        const int len = 8;
        // The head's two barbs end 4 units back from the tip and 4 to each side. For sx = 1, sy =
        // 0 they are (tx - 4, ty + 4) and (tx - 4, ty - 4).
        auto head = [&](int sx, int sy) {
            const int tx = cx + sx * len, ty = cy + sy * len;
            line(g, {{tx - sy * 4 - sx * 4, ty + sx * 4 - sy * 4},
                     {tx, ty},
                     {tx + sy * 4 - sx * 4, ty - sx * 4 - sy * 4}});
        };
        line(g, {{cx - dx * len, cy - dy * len}, {cx + dx * len, cy + dy * len}});
        head(dx, dy);
        if (both) head(-dx, -dy);
        // With the centre at 15 and a length of 8 this bar is at y 25, on the baseline and 2 units
        // clear of the lower tip.
        if (base) line(g, {{cx - 4, cy + len + 2}, {cx + 4, cy + len + 2}});
        return g;
    }

    // Exactly one of dx and dy is 1 or -1 and gives the direction of the tip.
    VectorGlyph triangle(int dx, int dy) const {
        VectorGlyph g = symbol();
        const double cx = g.width / 2.0;
        const double cy = 15;
        if (dy != 0) {
            // The tip is 8 units from the centre and the foot 6 on the other side. For dy = 1 they
            // are 23 and 9, and for dy = -1 they are 7 and 21, which is why the rows are sorted
            // with min and max.
            const int tip = static_cast<int>(cy + dy * 8);
            const int foot = static_cast<int>(cy - dy * 6);
            hatch(
                g, std::min(tip, foot), std::max(tip, foot),
                [&](int y) { return cx - 8.0 * (y - tip) / (foot - tip); },
                [&](int y) { return cx + 8.0 * (y - tip) / (foot - tip); });
        } else {
            // Sideways the rows run from 8 to 22. The foot is the straight edge, and the other
            // edge reaches the tip at row 15 and comes back to the foot 7 rows above and below.
            const double tip = cx + dx * 8;
            const double foot = cx - dx * 6;
            hatch(
                g, static_cast<int>(cy - 7), static_cast<int>(cy + 7),
                [&](int y) { return dx > 0 ? foot : tip + (foot - tip) * std::abs(y - cy) / 7; },
                [&](int y) { return dx > 0 ? tip - (tip - foot) * std::abs(y - cy) / 7 : foot; });
        }
        return g;
    }

    VectorGlyph heart(bool down) const {
        VectorGlyph g = symbol();
        const double cx = g.width / 2.0;
        // Two lobes and a point, hatched.
        disc(g, cx - 3.5, 11, 3.8);
        // The lobes reach 7.3 units from the middle, and the hatching starts at 7.2 in row 12 and
        // narrows to nothing in row 22, so the parts join without a step.
        disc(g, cx + 3.5, 11, 3.8);
        hatch(
            g, 12, 22, [&](int y) { return cx - 7.2 * (22 - y) / 10.0; },
            [&](int y) { return cx + 7.2 * (22 - y) / 10.0; });
        if (down) {
            // The flip is about y 16, so y becomes 32 - y and the point moves from 22 to 10. The
            // stem must be added after it, or it would be turned upwards as well.
            g = map(g, 1, -1, 0, 16, 0, 0);
            line(g, {{static_cast<int>(cx), 16}, {static_cast<int>(cx), 24}});
            line(g, {{static_cast<int>(cx) - 3, 24}, {static_cast<int>(cx) + 3, 24}});
        }
        return g;
    }

    VectorGlyph face(bool solid) const {
        VectorGlyph g = symbol();
        const double cx = g.width / 2.0;
        // The outline is added over the filled disc too, which gives both faces the same edge.
        // Eyes and mouth are left out of the solid one, where strokes over the filling would not
        // show.
        if (solid) disc(g, cx, 15, 8);
        ellipse(g, cx, 15, 8, 8);
        if (!solid) {
            box(g, static_cast<int>(cx) - 4, 11, static_cast<int>(cx) - 3, 12);
            box(g, static_cast<int>(cx) + 3, 11, static_cast<int>(cx) + 4, 12);
            line(g, {{static_cast<int>(cx) - 4, 17},
                     {static_cast<int>(cx) - 2, 19},
                     {static_cast<int>(cx) + 2, 19},
                     {static_cast<int>(cx) + 4, 17}});
        }
        return g;
    }

    VectorGlyph note(bool two) const {
        // The positions are fixed and do not follow the cell's width. The shapes reach about x 16
        // at most.
        VectorGlyph g = symbol();
        disc(g, 6, 21, 2.5);
        line(g, {{8, 21}, {8, 7}});
        if (two) {
            disc(g, 14, 19, 2.5);
            line(g, {{16, 19}, {16, 5}});
            line(g, {{8, 7}, {16, 5}});
            // A second line one unit below the first thickens the beam between the stems.
            line(g, {{8, 8}, {16, 6}});
        } else {
            line(g, {{8, 7}, {12, 10}, {12, 13}});
        }
        return g;
    }

    VectorGlyph ss() const {  // ß
        VectorGlyph g;
        g.width = at('s').width + 2;
        // Drawn twice, with only the first three points moved by one unit. This thickens the stem,
        // while the bowls fall on the same points both times.
        for (int o : {0, 1})
            line(g, {{3 + o, kBaseline},
                     {3 + o, 8},
                     {5 + o, 5},
                     {8, 4},
                     {11, 5},
                     {12, 7},
                     {12, 9},
                     {9, 12},
                     {13, 15},
                     {14, 18},
                     {14, 21},
                     {12, 24},
                     {9, 25},
                     {7, 24}});
        return g;
    }

    VectorGlyph pound() const {  // £
        VectorGlyph g;
        g.width = at('L').width;
        // Only the upright part is moved in the second pass, so the stem gets heavier and the hook
        // and foot stay thin.
        for (int o : {0, 1})
            line(g, {{14, 7}, {13, 5}, {10, 4}, {8, 5}, {7 + o, 8}, {7 + o, 20}, {6, 23}, {3, 25}});
        line(g, {{3, 25}, {16, 25}, {17, 23}});
        line(g, {{3, 15}, {13, 15}});
        return g;
    }

    VectorGlyph section() const {  // §
        VectorGlyph g;
        g.width = at('s').width;
        // Two capital S at 0.6 of their size, one above the other. With tops at y 4 they span 4 to
        // 17 and 13 to 26, so the lower curve of the first runs into the upper curve of the
        // second.
        const VectorGlyph s = small(at('S'), 0.6, 17, 1);
        add(g, s, 0);
        add(g, small(at('S'), 0.6, 26, 1), 0);
        return g;
    }

    VectorGlyph pilcrow() const {  // ¶
        VectorGlyph g = symbol();
        disc(g, 8, 9, 4);
        // The stems stand right of the filled bowl and run from the top of the capitals to the
        // baseline.
        for (int x : {11, 14}) line(g, {{x, 4}, {x, kBaseline}});
        line(g, {{8, 4}, {15, 4}});
        return g;
    }

    VectorGlyph fraction(char top, char bottom) const {
        VectorGlyph g = symbol();
        // The width is set first because the lower digit and the slash are placed by it. For a
        // cell of 20 the glyph is 24 wide, the lower digit starts at 12 and the slash goes from
        // (21, 4) to (3, 25).
        g.width = m_.cell + 4;
        add(g, small(at(top), 0.45, 14, 0), 0);
        add(g, small(at(bottom), 0.45, kBaseline, 0), g.width / 2);
        line(g, {{g.width - 3, 4}, {3, kBaseline}});
        return g;
    }

    // A character at 0.6 of its size with its baseline at 14, and the underline three units below
    // that. The glyph takes the reduced width, not that of a symbol.
    VectorGlyph raised(char c, bool underline) const {
        VectorGlyph g = small(at(c), 0.6, 14, 0);
        if (underline) line(g, {{1, 17}, {g.width - 1, 17}});
        return g;
    }

    // Two chevrons, 5 units wide and starting at x 4 and 10, both centred on y 17.
    VectorGlyph guillemets(bool right) const {
        VectorGlyph g = symbol();
        for (int x : {4, 10}) {
            if (right)
                line(g, {{x, 12}, {x + 5, 17}, {x, 22}});
            else
                line(g, {{x + 5, 12}, {x, 17}, {x + 5, 22}});
        }
        return g;
    }

    // A letter with level strokes through it at each y. The letter's own width stays.
    VectorGlyph with_lines(char c, std::initializer_list<int> ys, int x0, int x1) const {
        VectorGlyph g = at(c);
        for (int y : ys) line(g, {{x0, y}, {x1, y}});
        return g;
    }

    // Works from the particular to the general: ASCII is returned as it stands, then the switch
    // handles single codes, then a table gives the box-drawing characters. `g` and `w` serve the
    // cases that draw in place; those that return a helper's glyph do not use `g`.
    VectorGlyph glyph(int c) const {
        if (c >= 32 && c <= 126) return at(static_cast<char>(c));
        using A = Accent;
        VectorGlyph g = symbol();
        const int w = g.width;
        switch (c) {
            // Control pictures 01h-1Fh.
            case 0x01:
                return face(false);
            case 0x02:
                return face(true);
            case 0x03:
                return heart(false);
            case 0x04:
                // The half width is 7 in row 15 and shrinks evenly to 0 in rows 6 and 24, which
                // makes a diamond.
                hatch(
                    g, 6, 24, [&](int y) { return w / 2.0 - 7 * (1 - std::abs(y - 15) / 9.0); },
                    [&](int y) { return w / 2.0 + 7 * (1 - std::abs(y - 15) / 9.0); });
                return g;
            case 0x05:
                // Three overlapping discs, with a stem and foot below.
                disc(g, w / 2.0, 9, 3.5);
                disc(g, w / 2.0 - 4.5, 15, 3.5);
                disc(g, w / 2.0 + 4.5, 15, 3.5);
                line(g, {{w / 2, 12}, {w / 2, 23}});
                line(g, {{w / 2 - 3, 23}, {w / 2 + 3, 23}});
                return g;
            case 0x06:
                return heart(true);
            case 0x07:
                disc(g, w / 2.0, 15, 3.5);
                return g;
            case 0x08:
                box(g, 2, 7, w - 2, 23);
                ellipse(g, w / 2.0, 15, 3.5, 3.5, 12);
                return g;
            case 0x09:
                ellipse(g, w / 2.0, 15, 5, 5);
                return g;
            case 0x0A:
                box(g, 2, 7, w - 2, 23);
                ellipse(g, w / 2.0, 15, 5, 5);
                return g;
            case 0x0B:  // male sign
                ellipse(g, 8, 19, 5, 5);
                line(g, {{12, 15}, {18, 7}});
                line(g, {{12, 7}, {18, 7}, {18, 13}});
                return g;
            case 0x0C:  // female sign
                ellipse(g, w / 2.0, 11, 5, 5);
                line(g, {{w / 2, 16}, {w / 2, 26}});
                line(g, {{w / 2 - 4, 21}, {w / 2 + 4, 21}});
                return g;
            case 0x0D:
                return note(false);
            case 0x0E:
                return note(true);
            case 0x0F:  // sun
                ellipse(g, w / 2.0, 15, 4, 4, 12);
                // Eight rays, 45 degrees apart. They start at 5.5 from the centre and the circle
                // has radius 4, so a gap stays between them.
                for (int i = 0; i < 8; ++i) {
                    const double a = kPi * i / 4;
                    line(g, {{static_cast<int>(std::lround(w / 2.0 + 5.5 * std::cos(a))),
                              static_cast<int>(std::lround(15 + 5.5 * std::sin(a)))},
                             {static_cast<int>(std::lround(w / 2.0 + 8.5 * std::cos(a))),
                              static_cast<int>(std::lround(15 + 8.5 * std::sin(a)))}});
                }
                return g;
            case 0x10:
                return triangle(1, 0);
            case 0x11:
                return triangle(-1, 0);
            case 0x12:
                return arrow(0, 1, true, false);
            case 0x13:
                g = at('!');
                // The second mark starts half a width to the right, and the glyph grows by that
                // much: a mark 10 wide gives a glyph of 15.
                add(g, at('!'), at('!').width / 2);
                g.width += at('!').width / 2;
                return g;
            case 0x14:
                return pilcrow();
            case 0x15:
                return section();
            case 0x16:
                return block(2, 17, w - 2, 23);
            case 0x17:
                return arrow(0, 1, true, true);
            case 0x18:
                return arrow(0, -1, false, false);
            case 0x19:
                return arrow(0, 1, false, false);
            case 0x1A:
                return arrow(1, 0, false, false);
            case 0x1B:
                return arrow(-1, 0, false, false);
            case 0x1C:  // right angle
                line(g, {{4, 12}, {4, 22}, {w - 4, 22}});
                return g;
            case 0x1D:
                return arrow(1, 0, true, false);
            case 0x1E:
                return triangle(0, -1);
            case 0x1F:
                return triangle(0, 1);
            case 0x7F:  // house
                // The last point repeats the first, so the floor is drawn and the outline closes.
                line(g, {{3, kBaseline},
                         {3, 14},
                         {w / 2, 6},
                         {w - 3, 14},
                         {w - 3, kBaseline},
                         {3, kBaseline}});
                return g;
            // Accented letters and the other letters of 80h-A7h.
            case 0x80:
                return accented('C', A::cedilla);
            case 0x81:
                return accented('u', A::diaeresis);
            case 0x82:
                return accented('e', A::acute);
            case 0x83:
                return accented('a', A::circumflex);
            case 0x84:
                return accented('a', A::diaeresis);
            case 0x85:
                return accented('a', A::grave);
            case 0x86:
                return accented('a', A::ring);
            case 0x87:
                return accented('c', A::cedilla);
            case 0x88:
                return accented('e', A::circumflex);
            case 0x89:
                return accented('e', A::diaeresis);
            case 0x8A:
                return accented('e', A::grave);
            case 0x8B:
                return accented('i', A::diaeresis);
            case 0x8C:
                return accented('i', A::circumflex);
            case 0x8D:
                return accented('i', A::grave);
            case 0x8E:
                return accented('A', A::diaeresis);
            case 0x8F:
                return accented('A', A::ring);
            case 0x90:
                return accented('E', A::acute);
            case 0x91:
                return pair('a', 'e');
            case 0x92:
                return pair('A', 'E');
            case 0x93:
                return accented('o', A::circumflex);
            case 0x94:
                return accented('o', A::diaeresis);
            case 0x95:
                return accented('o', A::grave);
            case 0x96:
                return accented('u', A::circumflex);
            case 0x97:
                return accented('u', A::grave);
            case 0x98:
                return accented('y', A::diaeresis);
            case 0x99:
                return accented('O', A::diaeresis);
            case 0x9A:
                return accented('U', A::diaeresis);
            case 0x9B:
                g = at('c');
                // The bar sticks out three units above the x height and three below the baseline,
                // so it is seen to pass through the letter.
                line(g, {{g.width / 2, m_.x_height - 3}, {g.width / 2, kBaseline + 3}});
                return g;
            case 0x9C:
                return pound();
            case 0x9D:
                return with_lines('Y', {17, 20}, 4, at('Y').width - 4);
            case 0x9E:  // peseta
                g = at('P');
                // The small t keeps its foot on the baseline and begins two units inside the right
                // edge of the P.
                add(g, small(at('t'), 0.7, kBaseline, 0), at('P').width - 2);
                // The width uses the same 0.7 as the t, in whole numbers: a P of 20 and a t of 10
                // give 18 + 7 = 25.
                g.width = at('P').width - 2 + at('t').width * 7 / 10;
                return g;
            case 0x9F:
                // An f moved down five units so that it descends below the baseline. With a scale
                // of 1 the fixed point has no effect.
                return map(at('f'), 1, 1, 0, 0, 0, 5);
            case 0xA0:
                return accented('a', A::acute);
            case 0xA1:
                return accented('i', A::acute);
            case 0xA2:
                return accented('o', A::acute);
            case 0xA3:
                return accented('u', A::acute);
            case 0xA4:
                return accented('n', A::tilde);
            case 0xA5:
                return accented('N', A::tilde);
            case 0xA6:
                return raised('a', true);
            case 0xA7:
                return raised('o', true);
            case 0xA8:
                return turned(at('?'), 5);
            case 0xA9:  // reversed not
                line(g, {{3, 19}, {3, 15}, {w - 3, 15}});
                return g;
            case 0xAA:
                line(g, {{3, 15}, {w - 3, 15}, {w - 3, 19}});
                return g;
            case 0xAB:
                return fraction('1', '2');
            case 0xAC:
                return fraction('1', '4');
            case 0xAD:
                return turned(at('!'), 5);
            case 0xAE:
                return guillemets(false);
            case 0xAF:
                return guillemets(true);
            // Shades and box drawing B0h-DFh.
            case 0xB0:
                return shade(6);
            case 0xB1:
                return shade(4);
            case 0xB2:
                return shade(2);
            case 0xDB:
                return block(0, 0, w, kBottom);
            case 0xDC:
                // The lower and upper halves both include row 16, and the left and right ones
                // share the middle column.
                return block(0, 16, w, kBottom);
            case 0xDD:
                return block(0, 0, w / 2, kBottom);
            case 0xDE:
                return block(w / 2, 0, w, kBottom);
            case 0xDF:
                return block(0, 0, w, 16);
            // Greek and mathematics E0h-FFh.
            case 0xE0:
                // The letter is the key into the Greek set, not a sound or a shape, and its case
                // matters: E4h takes "S" and E5h takes "s".
                return greek('a');
            case 0xE1:
                return ss();
            case 0xE2:
                return greek('G');
            case 0xE3:
                return greek('p');
            case 0xE4:
                return greek('S');
            case 0xE5:
                return greek('s');
            case 0xE6:
                return greek('m');
            case 0xE7:
                return greek('t');
            case 0xE8:
                return greek('F');
            case 0xE9:
                return greek('Q');
            case 0xEA:
                return greek('W');
            case 0xEB:
                return greek('d');
            case 0xEC:  // infinity
                // The centres are 8 units apart and each half is 4 wide on either side, so the two
                // loops touch in the middle.
                ellipse(g, w / 2.0 - 4, 17, 4, 3.5);
                ellipse(g, w / 2.0 + 4, 17, 4, 3.5);
                return g;
            case 0xED:
                return greek('f');
            case 0xEE:
                return greek('e');
            case 0xEF:  // intersection
                poly(g, {{4, kBaseline},
                         {4, 16},
                         {6, 12},
                         {10, 11},
                         {14, 12},
                         {16, 16},
                         {16, kBaseline}});
                return g;
            case 0xF0:
                for (int y : {12, 16, 20}) line(g, {{3, y}, {w - 3, y}});
                return g;
            case 0xF1:
                line(g, {{w / 2, 9}, {w / 2, 19}});
                line(g, {{3, 14}, {w - 3, 14}});
                line(g, {{3, 23}, {w - 3, 23}});
                return g;
            case 0xF2:
                line(g, {{4, 8}, {w - 4, 14}, {4, 20}});
                line(g, {{4, 24}, {w - 4, 24}});
                return g;
            case 0xF3:
                line(g, {{w - 4, 8}, {4, 14}, {w - 4, 20}});
                line(g, {{4, 24}, {w - 4, 24}});
                return g;
            case 0xF4:
                // The stem runs down to the cell's edge, and that of F5h starts at the top edge in
                // the same column, so one placed above the other makes a single tall integral.
                line(g, {{w - 3, 4}, {w - 5, 2}, {w - 7, 2}, {w / 2, 5}, {w / 2, kBottom}});
                return g;
            case 0xF5:
                line(g, {{w / 2, 0}, {w / 2, 27}, {w / 2 - 2, 30}, {w / 2 - 4, 30}, {3, 28}});
                return g;
            case 0xF6:
                line(g, {{3, 16}, {w - 3, 16}});
                box(g, w / 2 - 1, 10, w / 2 + 1, 12);
                box(g, w / 2 - 1, 20, w / 2 + 1, 22);
                return g;
            case 0xF7:
                // The same wave twice, six units apart. Only its last point follows the cell's
                // width.
                for (int y : {13, 19})
                    line(g, {{3, y + 1},
                             {6, y - 1},
                             {9, y - 1},
                             {11, y + 1},
                             {14, y + 1},
                             {w - 3, y - 1}});
                return g;
            case 0xF8:
                ellipse(g, w / 2.0, 8, 3.5, 3.5, 12);
                return g;
            case 0xF9:
                // The filled dot here has radius 2.2 and the next code's 1.2, so the two stay
                // distinct on the grid.
                disc(g, w / 2.0, 15, 2.2);
                return g;
            case 0xFA:
                disc(g, w / 2.0, 15, 1.2);
                return g;
            case 0xFB:  // square root
                line(g, {{2, 16}, {5, 14}, {9, 25}, {w - 1, 2}});
                return g;
            case 0xFC:
                return raised('n', false);
            case 0xFD:
                return raised('2', false);
            case 0xFE:
                // Inset by 5 on each side, so a cell narrower than 10 would leave it empty.
                return block(5, 11, w - 5, 21);
            case 0xFF:
                // The no-break space is the ASCII space, with its width and without strokes.
                return at(' ');
            default:
                break;
        }
        // The range has 40 codes and the table 40 rows in the same order, so adding or removing a
        // row shifts the meaning of every later code.
        if (c >= 0xB3 && c <= 0xDA) {
            // Up, down, left, right: 0 none, 1 single, 2 double.
            static constexpr int kArms[][4] = {
                {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0},
                {2, 2, 2, 0}, {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0},
                {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1},
                {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},
                {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1},
                {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1},
                {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},
            };
            // For example C4h is row 17, {0, 0, 1, 1}: single arms left and right, a level line.
            // DAh is the last, row 39, with arms down and right.
            const auto& a = kArms[c - 0xB3];
            return box_drawing(a[0], a[1], a[2], a[3]);
        }
        // build() asks for 1 to 255, which are all handled above, so this answers only a code
        // outside that range, such as 0.
        return at('?');
    }

    // Views of the caller's glyphs, not copies.
    std::span<const VectorGlyph> ascii_;
    std::span<const VectorGlyph> greek_;
    // Filled in the constructor's body, after the size check, because it needs at().
    Metrics m_;
};

}  // namespace

// `ascii` must hold the 95 glyphs of codes 32 to 126, or std::runtime_error is thrown; `greek` may
// be empty. The builder lives only for this call, so the two spans need not last any longer.
std::vector<VectorGlyph> cp437_glyphs(std::span<const VectorGlyph> ascii,
                                      std::span<const VectorGlyph> greek) {
    return Builder(ascii, greek).build();
}

}  // namespace fonbuild
