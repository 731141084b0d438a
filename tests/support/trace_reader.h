// The trace read back by the tests: one flat JSON object a line ({"t":..., "ev":"...", ...}),
// as the machine writes it and jox-sim's --trace gives it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trace_reader {

// One value of a trace object: integer, boolean, text or null.
using Value = std::variant<std::monostate, std::int64_t, bool, std::string>;

// One parsed line. The typed getters record a non-fatal test failure when a field is missing or
// holds another type, then return a fallback, so the test carries on past a bad lookup.
struct Event {
    std::string line;  // the line as written
    // Microseconds, copied from the "t" field; stays 0 when the line has no integer "t".
    std::int64_t t_us = 0;
    std::string ev;
    std::map<std::string, Value, std::less<>> fields;  // every field, "t" and "ev" too

    // Looks at presence alone: a field holding null, or a type the caller does not expect, still
    // counts.
    bool has(std::string_view name) const { return fields.find(name) != fields.end(); }
    std::int64_t num(std::string_view name) const {
        const auto it = fields.find(name);
        if (it == fields.end() || !std::holds_alternative<std::int64_t>(it->second)) {
            ADD_FAILURE() << "trace event " << ev << " at " << t_us << " has no number " << name;
            return -1;
        }
        return std::get<std::int64_t>(it->second);
    }
    bool flag(std::string_view name) const {
        const auto it = fields.find(name);
        if (it == fields.end() || !std::holds_alternative<bool>(it->second)) {
            ADD_FAILURE() << "trace event " << ev << " at " << t_us << " has no flag " << name;
            return false;
        }
        return std::get<bool>(it->second);
    }
    std::string str(std::string_view name) const {
        const auto it = fields.find(name);
        if (it == fields.end() || !std::holds_alternative<std::string>(it->second)) {
            ADD_FAILURE() << "trace event " << ev << " at " << t_us << " has no text " << name;
            return {};
        }
        return std::get<std::string>(it->second);
    }
    // Keeps the fraction: 1500 microseconds give 1.5.
    double t_ms() const { return static_cast<double>(t_us) / 1000.0; }
};

// Reads one trace line. Returns nothing for a line it cannot read.
inline std::optional<Event> parse_event(std::string_view line) {
    // A single index i moves forward through the line, shared by the lambdas below. Each step
    // leaves it on the first character not yet used, and the first mismatch gives up on the whole
    // line.
    Event e;
    e.line = std::string(line);
    std::size_t i = 0;
    auto skip = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    };
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Expects i on the opening quote and leaves it just past the closing one. Text that runs out
    // before a closing quote yields nothing.
    auto read_string = [&]() -> std::optional<std::string> {
        if (i >= line.size() || line[i] != '"') return std::nullopt;
        ++i;
        std::string s;
        while (i < line.size() && line[i] != '"') {
            // A backslash that is the line's last character is not an escape; it is kept as text,
            // and the missing quote then rejects the string.
            if (line[i] == '\\' && i + 1 < line.size()) {
                ++i;
                switch (line[i]) {
                    case 'n':
                        s += '\n';
                        break;
                    case 'r':
                        s += '\r';
                        break;
                    case 't':
                        s += '\t';
                        break;
                    case 'b':
                        s += '\b';
                        break;
                    case 'f':
                        s += '\f';
                        break;
                    case 'u': {
                        // The trace writes control characters this way (\u00XX).
                        if (i + 4 >= line.size()) return std::nullopt;
                        // Builds the value from four hex digits, high digit first: 001b goes 0, 0,
                        // 1, then 1 * 16 + 11 = 27.
                        int code = 0;
                        for (std::size_t k = 1; k <= 4; ++k) {
                            const int h = hex(line[i + k]);
                            if (h < 0) return std::nullopt;
                            code = code * 16 + h;
                        }
                        // Codes below 0x100 become one raw byte, not UTF-8; anything higher is
                        // replaced by a question mark.
                        s += code < 0x100 ? static_cast<char>(code) : '?';
                        // Stops on the last digit; the shared increment after the switch steps
                        // past it.
                        i += 4;
                        break;
                    }
                    // Quote, backslash and slash stand for themselves, as does any escape letter
                    // not listed above.
                    default:
                        s += line[i];
                        break;
                }
            } else {
                s += line[i];
            }
            ++i;
        }
        if (i >= line.size()) return std::nullopt;
        ++i;
        return s;
    };
    skip();
    if (i >= line.size() || line[i] != '{') return std::nullopt;
    ++i;
    for (;;) {
        skip();
        // Lets an empty object through before a key is demanded.
        if (i < line.size() && line[i] == '}') break;
        const auto key = read_string();
        if (!key) return std::nullopt;
        skip();
        if (i >= line.size() || line[i] != ':') return std::nullopt;
        ++i;
        skip();
        // Starts as monostate, which is how null is stored, so the null branch below only has to
        // move i.
        Value v;
        if (i < line.size() && line[i] == '"') {
            const auto s = read_string();
            if (!s) return std::nullopt;
            v = *s;
        } else if (line.substr(i, 4) == "true") {
            v = true;
            i += 4;
        } else if (line.substr(i, 5) == "false") {
            v = false;
            i += 5;
        } else if (line.substr(i, 4) == "null") {
            i += 4;
        } else {
            // Only integers are read. For 1.5 the scan stops at the point, and the separator check
            // below then rejects the line.
            std::size_t end = i;
            if (end < line.size() && line[end] == '-') ++end;
            while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
            // No digits at all: a lone minus, or the start of something unsupported such as a
            // nested object or array.
            if (end == i || line.substr(i, end - i) == "-") return std::nullopt;
            v = static_cast<std::int64_t>(std::stoll(std::string(line.substr(i, end - i))));
            i = end;
        }
        // "t" and "ev" are copied out here, before v is moved into the map below.
        if (*key == "t" && std::holds_alternative<std::int64_t>(v))
            e.t_us = std::get<std::int64_t>(v);
        if (*key == "ev" && std::holds_alternative<std::string>(v)) e.ev = std::get<std::string>(v);
        // A repeated key keeps its last value.
        e.fields.insert_or_assign(*key, std::move(v));
        skip();
        if (i < line.size() && line[i] == ',') {
            ++i;
            continue;
        }
        if (i < line.size() && line[i] == '}') break;
        return std::nullopt;
    }
    return e;
}

// The events of these lines, in order; a line that cannot be read is a test failure.
inline std::vector<Event> events(const std::vector<std::string>& lines) {
    // Empty lines are skipped silently; an unreadable one is reported and left out, so the result
    // may be shorter than the input.
    std::vector<Event> out;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        auto e = parse_event(line);
        if (!e) {
            ADD_FAILURE() << "unreadable trace line: " << line;
            continue;
        }
        out.push_back(std::move(*e));
    }
    return out;
}

// Only the events of the given kinds, in order.
inline std::vector<Event> only(const std::vector<Event>& all,
                               std::initializer_list<std::string_view> kinds) {
    // Walks the events first and the kinds second, so the result follows trace order whatever
    // order the kinds are listed in.
    std::vector<Event> out;
    for (const Event& e : all)
        for (std::string_view k : kinds)
            if (e.ev == k) out.push_back(e);
    return out;
}

// Every line written to the file so far; the file is left where it was.
inline std::vector<std::string> lines_of(std::FILE* file) {
    std::vector<std::string> lines;
    // No file, as when tracing was never turned on, reads as no lines.
    if (!file) return lines;
    // C streams need a flush or a reposition between writing and reading; the flush also pushes
    // out buffered lines.
    std::fflush(file);
    const long end = std::ftell(file);
    std::rewind(file);
    std::string line;
    // c is an int so that EOF stays distinct from a byte of value 0xFF.
    for (int c; (c = std::fgetc(file)) != EOF;) {
        // A line counts once its newline is there; an unfinished last line is not returned.
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    // Back to the saved position, so later trace writes follow on instead of landing elsewhere.
    // The seek is also what permits writing again after reading.
    std::fseek(file, end, SEEK_SET);
    return lines;
}

}  // namespace trace_reader
