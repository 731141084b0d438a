/*
 * Filters records by kind, then either hands them unformatted to the sink or builds one JSON line
 * in line_ and writes it with a single fwrite. Text values go through append_json_string, which
 * escapes what JSON requires and converts the other bytes from code page 437 to UTF-8.
 */
#include "pc/trace.h"

#include "pc/cp437.h"

namespace pc {

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // Three bytes carry 16 bits, so cp must be below 0x10000. For example, 0x2588 becomes E2
        // 96 88.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_cp437_utf8(std::string& out, unsigned char c) {
    if (c == 0) {
        out += ' ';
    } else {
        append_utf8(out, cp437_to_unicode(c));
    }
}

void append_json_string(std::string& out, std::string_view cp437) {
    out += '"';
    for (char ch : cp437) {
        // Where char is signed, bytes from 0x80 up would be negative, pass the c < 0x20 test and
        // index kHex out of range.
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
    // The fields and their texts are views that may end with the caller's statement, so a sink
    // must copy what it wants to keep.
    if (sink_) {
        sink_(t_ns, ev, fields);
        return;
    }
    line_.clear();
    line_ += "{\"t\":";
    // Whole microseconds, rounded towards zero: 1999 ns is written as 1.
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
    // emit does not consult this list, so a new kind must be added here as well to be recognised.
    static constexpr std::string_view kKinds[] = {
        "out",      "in",     "cli",      "sti",     "irq",        "vector",     "wait",  "bda",
        "bios",     "dos",    "mode",     "colour",  "textcolour", "background", "clear", "text",
        "register", "font",   "fonttext", "line",    "rect",       "image",      "leds",  "exit",
        "page",     "cursor", "position", "pattern", "layout",     "fontrefused"};
    for (auto k : kKinds) {
        if (k == ev) return true;
    }
    return false;
}

}  // namespace pc
