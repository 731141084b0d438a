#include "host/desktop/graphics_message.h"

namespace desktop {

namespace {

constexpr std::size_t kMaxText = 4096;

}  // namespace

GraphicsMessage::GraphicsMessage()
    : trace_([this](std::int64_t, std::string_view ev, std::initializer_list<pc::Field> fields) {
          take(ev, fields);
      }) {
    trace_.only({"text", "mode", "clear"});
}

void GraphicsMessage::take(std::string_view ev, std::initializer_list<pc::Field> fields) {
    if (ev != "text") {
        text_.clear();  // a mode set or a cleared screen
        return;
    }
    for (const pc::Field& f : fields) {
        if (f.name != "s") continue;
        if (const auto* s = std::get_if<std::string_view>(&f.value)) text_ += *s;
    }
    if (text_.size() > kMaxText) text_.erase(0, text_.size() - kMaxText);
}

std::string GraphicsMessage::last_text() const {
    // Blank lines before and after the message say nothing on a terminal.
    const auto first = text_.find_first_not_of("\r\n ");
    if (first == std::string::npos) return {};
    const auto last = text_.find_last_not_of("\r\n ");
    std::string out;
    for (char ch : std::string_view(text_).substr(first, last - first + 1)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n' || c == '\r' || c == '\t') {
            out += ch;
        } else {
            pc::append_cp437_utf8(out, c);
        }
    }
    return out;
}

}  // namespace desktop
