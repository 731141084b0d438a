#include "host/desktop/graphics_message.h"

#include <cstdint>

namespace desktop {

namespace {

constexpr std::size_t kMaxText = 4096;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string decode_json_string(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') break;
        if (c != '\\' || i + 1 >= s.size()) {
            out += c;
            continue;
        }
        const char e = s[++i];
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                std::uint32_t cp = 0;
                bool ok = i + 4 < s.size();
                for (std::size_t k = 1; ok && k <= 4; ++k) {
                    const int h = hex_value(s[i + k]);
                    ok = h >= 0;
                    cp = cp * 16 + static_cast<std::uint32_t>(h);
                }
                if (ok) {
                    // Control codes come as \u00XX: shown as their code page 437 pictures.
                    if (cp < 0x20) {
                        pc::append_cp437_utf8(out, static_cast<unsigned char>(cp));
                    } else {
                        pc::append_utf8(out, static_cast<char32_t>(cp));
                    }
                    i += 4;
                }
                break;
            }
            default:
                out += e;
                break;  // \" \\ \/
        }
    }
    return out;
}

GraphicsMessage::GraphicsMessage() {
    cookie_io_functions_t io{};
    io.write = &GraphicsMessage::write_cookie;
    file_ = fopencookie(this, "w", io);
    if (file_ != nullptr) setvbuf(file_, nullptr, _IONBF, 0);
    trace_ = std::make_unique<pc::Trace>(file_ != nullptr ? file_ : stderr);
    trace_->only({"text", "mode", "clear"});
}

GraphicsMessage::~GraphicsMessage() {
    if (file_ != nullptr) std::fclose(file_);
}

ssize_t GraphicsMessage::write_cookie(void* self, const char* data, std::size_t size) {
    auto* me = static_cast<GraphicsMessage*>(self);
    me->partial_.append(data, size);
    std::size_t start = 0;
    for (std::size_t nl; (nl = me->partial_.find('\n', start)) != std::string::npos;
         start = nl + 1) {
        me->take_line(std::string_view(me->partial_).substr(start, nl - start));
    }
    me->partial_.erase(0, start);
    return static_cast<ssize_t>(size);
}

void GraphicsMessage::take_line(std::string_view line) {
    if (line.find("\"ev\":\"text\"") == std::string_view::npos) {
        if (line.find("\"ev\":\"mode\"") != std::string_view::npos ||
            line.find("\"ev\":\"clear\"") != std::string_view::npos) {
            text_.clear();
        }
        return;
    }
    const auto at = line.find(",\"s\":\"");
    if (at == std::string_view::npos) return;
    text_ += decode_json_string(line.substr(at + 6));
    if (text_.size() > kMaxText) text_.erase(0, text_.size() - kMaxText);
}

std::string GraphicsMessage::last_text() {
    if (file_ != nullptr) std::fflush(file_);
    // Blank lines before and after the message say nothing on a terminal.
    const auto first = text_.find_first_not_of("\r\n ");
    if (first == std::string::npos) return {};
    const auto last = text_.find_last_not_of("\r\n ");
    return text_.substr(first, last - first + 1);
}

}  // namespace desktop
