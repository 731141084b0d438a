// The graphics library's font side: registering .FON files, choosing a font by option
// string, and drawing and measuring text in it.
//
// Option strings: "t'face'" (face name, any letter case), "hN" (height in pixels), "wN"
// (average width in pixels), "b" (best fit: any face when the named one is missing), in
// any order, letters in either case, nothing else. A raster face comes in its registered
// size nearest to h, then to w; a vector face is scaled to height h and average width w
// (without w it keeps its proportions; without h it keeps its own height).
//
// gfx_register_fonts returns the number of sizes registered by the call; -1 when no file
// matches the pattern, -2 when files match but none is a font file we can read.
//
// Time: every call is one pc::video(n) seam call; text charges the pixels it sets on the
// screen, the rest charge nothing more than the call.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "gfx/fon.h"
#include "gfx/gfx.h"
#include "gfx/gfx_detail.h"
#include "pc/ascii.h"
#include "pc/expected.h"
#include "pc/seam.h"

namespace {

// A font file larger than this is not read (ours are a few tens of kilobytes).
constexpr long kMaxFontFileBytes = 4L * 1024 * 1024;
constexpr int kMaxOptionValue = std::numeric_limits<std::int16_t>::max();

struct RegisteredFont {
    fon::Font font;
    std::string file_name;
};

// The font chosen by gfx_set_font, with its scale (1 for raster fonts).
struct Selection {
    std::size_t index = 0;
    double scale_x = 1.0;
    double scale_y = 1.0;
    int pixel_height = 0;
    int average_width = 0;
};

struct FontState {
    std::vector<RegisteredFont> fonts;
    std::optional<Selection> selected;
    std::vector<std::string> rejections;
};

FontState state;

// --- reading files ----------------------------------------------------------------------

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The whole file, or why it could not be had.
pc::Expected<std::vector<std::uint8_t>> read_file(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return pc::Failure{std::string("cannot be opened: ") + std::strerror(errno)};
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > static_cast<std::size_t>(kMaxFontFileBytes)) {
            return pc::Failure{"larger than a font file can be"};
        }
        if (n < sizeof chunk) break;
    }
    if (std::ferror(f.get()) != 0) {
        return pc::Failure{std::string("cannot be read: ") + std::strerror(errno)};
    }
    return bytes;
}

// --- option strings ---------------------------------------------------------------------

struct FontOptions {
    std::optional<std::string> face;
    std::optional<int> height;
    std::optional<int> width;
    bool best_fit = false;
};

// The options, or what is wrong with them.
pc::Expected<FontOptions> parse_options(std::string_view s) {
    FontOptions o;
    std::size_t i = 0;
    auto number = [&](char letter) -> pc::Expected<int> {
        const std::size_t start = i;
        long value = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) != 0) {
            value = std::min<long>(value * 10 + (s[i] - '0'), kMaxOptionValue + 1L);
            ++i;
        }
        if (i == start) {
            return pc::Failure{std::string("'") + letter + "' must be followed by a number"};
        }
        if (value < 1 || value > kMaxOptionValue) {
            return pc::Failure{std::string("'") + letter + "' must be 1 to 32767"};
        }
        return static_cast<int>(value);
    };
    while (i < s.size()) {
        const char c = pc::ascii_lower(s[i]);
        ++i;
        if (c == 't') {
            if (i >= s.size() || s[i] != '\'') {
                return pc::Failure{"'t' must be followed by a quoted face name"};
            }
            const std::size_t close = s.find('\'', i + 1);
            if (close == std::string_view::npos) {
                return pc::Failure{"the face name has no closing quote"};
            }
            o.face = std::string(s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == 'h') {
            const pc::Expected<int> h = number('h');
            if (!h) return pc::Failure{h.error()};
            o.height = *h;
        } else if (c == 'w') {
            const pc::Expected<int> w = number('w');
            if (!w) return pc::Failure{w.error()};
            o.width = *w;
        } else if (c == 'b') {
            o.best_fit = true;
        } else {
            return pc::Failure{"unexpected '" + std::string(1, s[i - 1]) + "' at position " +
                               std::to_string(i - 1)};
        }
    }
    return o;
}

// --- choosing and scaling ---------------------------------------------------------------

// How far a registered font is from the wanted size: height first, then width.
std::pair<long, long> distance(const fon::Font& f, const FontOptions& o) {
    if (f.vector) return {0, 0};  // scales to any size
    const long dh = o.height ? std::labs(long{f.pix_height} - *o.height) : 0;
    const long dw = o.width ? std::labs(long{f.avg_width} - *o.width) : 0;
    return {dh, dw};
}

// Which registered fonts take part: the named face only, or any.
enum class Faces { named, any };

std::optional<std::size_t> nearest(const FontOptions& o, Faces faces) {
    std::optional<std::size_t> best;
    std::pair<long, long> best_distance;
    for (std::size_t i = 0; i < state.fonts.size(); ++i) {
        const fon::Font& f = state.fonts[i].font;
        if (faces == Faces::named && !pc::same_without_case(f.face_name, *o.face)) continue;
        const auto d = distance(f, o);
        if (!best || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

Selection select(std::size_t index, const FontOptions& o) {
    const fon::Font& f = state.fonts[index].font;
    Selection s;
    s.index = index;
    if (!f.vector) {
        s.pixel_height = f.pix_height;
        s.average_width = f.avg_width;
        return s;
    }
    s.pixel_height = o.height.value_or(f.pix_height);
    s.scale_y = static_cast<double>(s.pixel_height) / f.pix_height;
    if (o.width) {
        s.average_width = *o.width;
        s.scale_x = static_cast<double>(*o.width) / f.avg_width;
    } else {
        s.scale_x = s.scale_y;
        s.average_width = static_cast<int>(std::lround(f.avg_width * s.scale_x));
    }
    return s;
}

// --- drawing ----------------------------------------------------------------------------

const fon::Font* current_font() {
    return state.selected ? &state.fonts[state.selected->index].font : nullptr;
}

int scaled(int v, double scale) {
    return static_cast<int>(std::lround(v * scale));
}

int advance(const fon::Font& f, const fon::Glyph& g) {
    return f.vector ? scaled(g.width, state.selected->scale_x) : g.width;
}

long text_width(const fon::Font& f, std::string_view text) {
    long width = 0;
    for (char c : text) {
        if (const fon::Glyph* g = f.glyph(static_cast<unsigned char>(c))) width += advance(f, *g);
    }
    return width;
}

struct Screen {
    int width;
    int height;
    bool text;
    bool inside(long x, long y) const {
        return !text && x >= 0 && y >= 0 && x < width && y < height;
    }
};

Screen screen() {
    const pc::ModeInfo& m = pc::video_state().mode();
    return {m.width_px, m.height_px, m.text};
}

// Pixels of a line of one pixel that land on the screen: the line's steps whose points
// fall within half a pixel of the screen (the part kept by clipping the line to it).
std::uint32_t line_pixels(const Screen& s, long x1, long y1, long x2, long y2) {
    if (s.text) return 0;
    const double dx = static_cast<double>(x2 - x1);
    const double dy = static_cast<double>(y2 - y1);
    const long steps = std::max(std::labs(x2 - x1), std::labs(y2 - y1));
    if (s.inside(x1, y1) && s.inside(x2, y2)) return static_cast<std::uint32_t>(steps + 1);
    double t0 = 0.0;
    double t1 = 1.0;
    // Keeps the part of the line where p * t <= q.
    auto keep = [&](double p, double q) {
        if (p == 0.0) return q >= 0.0;
        const double r = q / p;
        if (p < 0.0) {
            t0 = std::max(t0, r);
        } else {
            t1 = std::min(t1, r);
        }
        return t0 <= t1;
    };
    const double left = -0.5 - static_cast<double>(x1);
    const double right = s.width - 0.5 - static_cast<double>(x1);
    const double top = -0.5 - static_cast<double>(y1);
    const double bottom = s.height - 0.5 - static_cast<double>(y1);
    if (!keep(-dx, -left) || !keep(dx, right) || !keep(-dy, -top) || !keep(dy, bottom)) return 0;
    if (steps == 0) return 1;
    const double first = std::ceil(t0 * static_cast<double>(steps));
    const double last = std::floor(t1 * static_cast<double>(steps));
    return last < first ? 0 : static_cast<std::uint32_t>(last - first + 1);
}

// Walks the text glyph by glyph: raster(g, x, y) or a segment(x1, y1, x2, y2) per stroke.
template <typename Raster, typename Segment>
void walk_text(const fon::Font& f, std::string_view text, int x, int y, Raster raster,
               Segment segment) {
    const Selection& sel = *state.selected;
    for (char c : text) {
        const fon::Glyph* g = f.glyph(static_cast<unsigned char>(c));
        if (g == nullptr) continue;
        if (f.vector) {
            int px = x;
            int py = y;
            for (const fon::StrokePoint& p : f.strokes(*g)) {
                const int nx = x + scaled(p.x, sel.scale_x);
                const int ny = y + scaled(p.y, sel.scale_y);
                if (p.draw) segment(px, py, nx, ny);
                px = nx;
                py = ny;
            }
        } else {
            raster(*g, x, y);
        }
        x += advance(f, *g);
    }
}

std::uint32_t pixels_touched(const fon::Font& f, std::string_view text, int x0, int y0) {
    const Screen s = screen();
    if (s.text) return 0;
    std::uint64_t n = 0;
    walk_text(
        f, text, x0, y0,
        [&](const fon::Glyph& g, int x, int y) {
            if (s.inside(x, y) && s.inside(long{x} + g.width - 1, long{y} + f.pix_height - 1)) {
                n += g.ink;
                return;
            }
            for (int gy = 0; gy < f.pix_height; ++gy) {
                for (int gx = 0; gx < g.width; ++gx) {
                    if (f.pixel(g, gx, gy) && s.inside(long{x} + gx, long{y} + gy)) ++n;
                }
            }
        },
        [&](int x1, int y1, int x2, int y2) { n += line_pixels(s, x1, y1, x2, y2); });
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFFFFFFU));
}

void draw(pc::VideoAdapter& v, const fon::Font& f, std::string_view text, int x0, int y0) {
    walk_text(
        f, text, x0, y0,
        [&](const fon::Glyph& g, int x, int y) {
            for (int gy = 0; gy < f.pix_height; ++gy) {
                for (int gx = 0; gx < g.width; ++gx) {
                    if (f.pixel(g, gx, gy)) gfx_detail::plot(v, x + gx, y + gy);
                }
            }
        },
        [&](int x1, int y1, int x2, int y2) { gfx_detail::segment(v, x1, y1, x2, y2); });
}

template <std::size_t N>
void copy_text(char (&out)[N], std::string_view text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), n, out);
    std::fill(out + n, out + N, '\0');
}

// A file found but not registered: kept for gfx_detail::font_rejections and traced, so
// that a host can say which font files were refused and why.
void refuse(const std::string& path, const std::string& why) {
    state.rejections.push_back(path + ": " + why);
    pc::trace_event("fontrefused",
                    {{"path", std::string_view(path)}, {"why", std::string_view(why)}});
}

}  // namespace

std::int16_t gfx_register_fonts(std::string_view pattern) {
    const std::vector<std::string> files = pc::dos::find_files(pattern);
    state.rejections.clear();
    long count = 0;
    for (const std::string& path : files) {
        const auto bytes = read_file(path);
        if (!bytes) {
            refuse(path, bytes.error());
            continue;
        }
        fon::ReadResult result = fon::read_fon(*bytes);
        if (!result.ok()) {
            refuse(path, result.error);
            continue;
        }
        for (fon::Font& f : result.fonts) {
            state.fonts.push_back({std::move(f), path});
            ++count;
        }
    }
    long result = count;
    if (count == 0) result = files.empty() ? -1 : -2;
    result = std::min<long>(result, std::numeric_limits<std::int16_t>::max());
    pc::trace_event("register", {{"pattern", pattern}, {"count", static_cast<int>(result)}});
    return static_cast<std::int16_t>(result);
}

void gfx_unregister_fonts() {
    pc::video(0);
    state.fonts.clear();
    state.selected.reset();
}

std::int16_t gfx_set_font(std::string_view options) {
    pc::video(0);
    std::optional<std::size_t> chosen;
    const pc::Expected<FontOptions> o = parse_options(options);
    std::string error = o.error();
    if (o) {
        if (state.fonts.empty()) {
            error = "no font is registered";
        } else if (o->face) {
            chosen = nearest(*o, Faces::named);
            if (!chosen && o->best_fit) chosen = nearest(*o, Faces::any);
            if (!chosen) error = "no face '" + *o->face + "' is registered";
        } else {
            chosen = nearest(*o, Faces::any);
        }
    }
    if (chosen) state.selected = select(*chosen, *o);
    const bool ok = chosen.has_value();
    if (ok) {
        pc::trace_event("font", {{"options", options}, {"ok", true}});
    } else {
        pc::trace_event("font",
                        {{"options", options}, {"ok", false}, {"error", std::string_view(error)}});
    }
    return ok ? std::int16_t{0} : std::int16_t{-1};
}

std::int16_t gfx_get_font_info(FontInfo& info) {
    pc::video(0);
    const fon::Font* f = current_font();
    if (f == nullptr) return -1;
    const Selection& s = *state.selected;
    auto clamp16 = [](long v) {
        return static_cast<std::int16_t>(
            std::clamp<long>(v, 0, std::numeric_limits<std::int16_t>::max()));
    };
    info.type = f->vector ? std::int16_t{1} : std::int16_t{0};
    info.ascent = clamp16(f->vector ? scaled(f->ascent, s.scale_y) : f->ascent);
    info.pixel_width = clamp16(f->vector ? scaled(f->pix_width, s.scale_x) : f->pix_width);
    info.pixel_height = clamp16(s.pixel_height);
    info.average_width = clamp16(s.average_width);
    copy_text(info.file_name, state.fonts[s.index].file_name);
    copy_text(info.face_name, f->face_name);
    return 0;
}

void gfx_out_font_text(std::string_view text) {
    const gfx_detail::Point at = gfx_detail::position();
    const fon::Font* f = current_font();
    const std::uint32_t touched = f != nullptr ? pixels_touched(*f, text, at.x, at.y) : 0;
    pc::VideoAdapter& v = pc::video(touched);
    if (f != nullptr) {
        draw(v, *f, text, at.x, at.y);
        const long width = text_width(*f, text);
        gfx_detail::set_position(
            static_cast<int>(std::clamp<long>(at.x + width, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max())),
            at.y);
    }
    pc::trace_event("fonttext", {{"s", text},
                                 {"x", at.x},
                                 {"y", at.y},
                                 {"colour", static_cast<int>(gfx_detail::drawing_colour())}});
}

std::int16_t gfx_font_text_width(std::string_view text) {
    pc::video(0);
    const fon::Font* f = current_font();
    if (f == nullptr) return -1;
    return static_cast<std::int16_t>(
        std::min<long>(text_width(*f, text), std::numeric_limits<std::int16_t>::max()));
}

void gfx_reset() {
    gfx_detail::reset_drawing();
    state = FontState{};
}

namespace gfx_detail {

std::vector<std::string> font_rejections() {
    return state.rejections;
}

}  // namespace gfx_detail
