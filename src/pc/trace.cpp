#include "pc/trace.h"

#include <array>

namespace pc {

namespace {

// Code page 437, 80h to FFh, as Unicode code points.
constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Control codes 01h to 1Fh as their code page 437 pictures.
constexpr std::array<char16_t, 32> kLow = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_cp437_utf8(std::string& out, unsigned char c) {
    if (c >= 0x80) {
        append_utf8(out, kHigh[c - 0x80]);
    } else if (c == 0x7F) {
        append_utf8(out, 0x2302);
    } else if (c < 0x20 && c != 0) {
        append_utf8(out, kLow[c]);
    } else {
        out += static_cast<char>(c == 0 ? ' ' : c);
    }
}

void append_json_string(std::string& out, std::string_view cp437) {
    out += '"';
    for (char ch : cp437) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    append_cp437_utf8(out, c);
                }
        }
    }
    out += '"';
}

void Trace::emit(std::int64_t t_ns, std::string_view ev, std::initializer_list<Field> fields) {
    if (!wants(ev)) return;
    if (sink_) {
        sink_(t_ns, ev, fields);
        return;
    }
    line_.clear();
    line_ += "{\"t\":";
    line_ += std::to_string(t_ns / 1000);
    line_ += ",\"ev\":\"";
    line_ += ev;
    line_ += '"';
    for (const Field& f : fields) {
        line_ += ",\"";
        line_ += f.name;
        line_ += "\":";
        if (auto* i = std::get_if<std::int64_t>(&f.value)) {
            line_ += std::to_string(*i);
        } else if (auto* b = std::get_if<bool>(&f.value)) {
            line_ += *b ? "true" : "false";
        } else if (auto* s = std::get_if<std::string_view>(&f.value)) {
            append_json_string(line_, *s);
        } else {
            line_ += "null";
        }
    }
    line_ += "}\n";
    std::fwrite(line_.data(), 1, line_.size(), out_);
}

bool Trace::known_kind(std::string_view ev) {
    static constexpr std::string_view kKinds[] = {
        "out",   "in",   "cli",      "sti",  "irq",      "vector",     "wait",
        "bda",   "bios", "dos",      "mode", "colour",   "textcolour", "background",
        "clear", "text", "register", "font", "fonttext", "line",       "rect",
        "image", "leds", "exit",     "page", "cursor",   "position",   "pattern"};
    for (auto k : kKinds) {
        if (k == ev) return true;
    }
    return false;
}

}  // namespace pc
