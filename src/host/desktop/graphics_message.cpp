/*
 * Collects what the emulated program wrote and which fonts it failed to get, then words it for
 * standard error. Trace events arrive through the callback set up in the constructor and take()
 * sorts them into bounded members; the const methods only read these, so they can be called at any
 * time and repeatedly. Text stays in code page 437 while it is gathered and becomes UTF-8 on the
 * way out.
 */
#include "host/desktop/graphics_message.h"

#include <algorithm>
#include <optional>

#include "pc/dos_path.h"
#include "pc/printable.h"

namespace desktop {

namespace {

constexpr std::size_t kMaxText = 4096;
constexpr std::size_t kMaxPatterns = 8;
constexpr std::size_t kMaxRefusedFonts = 16;
constexpr std::string_view kFontFiles = "*.FON";

std::string utf8_of(std::string_view cp437) {
    std::string out;
    for (char ch : cp437) {
        const auto c = static_cast<unsigned char>(ch);
        // These three keep their meaning as layout; any other byte, control codes included, goes
        // through the code page 437 conversion.
        if (c == '\n' || c == '\r' || c == '\t') {
            out += ch;
        } else {
            pc::append_cp437_utf8(out, c);
        }
    }
    return out;
}

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of("\r\n\t ");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of("\r\n\t ");
    return s.substr(first, last - first + 1);
}

// The page's lines joined by blanks, without its heading ("JOX! v2.2") and without a
// "Press any key." that no one can answer once jox has ended.
std::string one_line(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    // With start equal to the size, the last pass sees an empty line, then start moves past the
    // end and the loop stops. "A\r\nB" yields "A", an empty line and "B", hence "A B".
    while (start <= text.size()) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.starts_with("JOX! v") || line == "Press any key.") continue;
        if (!out.empty()) out += ' ';
        out += line;
    }
    return out;
}

// The folder a registration pattern names, as a host path; nothing when it names none
// (another drive, wildcards in the folder part).
std::optional<std::string> pattern_folder(std::string_view pattern, std::string_view host_cwd) {
    std::string_view dir = pattern;
    const auto sep = dir.find_last_of("\\/:");
    // The separator stays on, so that "C:*.FON" leaves "C:" and "\*.FON" leaves "\", not an empty
    // string, which below means the current folder.
    dir = sep == std::string_view::npos ? std::string_view{} : dir.substr(0, sep + 1);
    if (dir.find_first_of("*?") != std::string_view::npos) return std::nullopt;
    if (dir.empty()) return std::string(host_cwd);
    auto host = pc::to_host_path(dir, host_cwd);
    if (!host) return std::nullopt;
    while (host->size() > 1 && host->back() == '/') host->pop_back();
    return host;
}

}  // namespace

// The callback holds this object's address, which is why the class cannot be copied. The trace is
// the last member declared, so the strings and vectors it fills are built before it and outlive
// it.
GraphicsMessage::GraphicsMessage()
    : trace_([this](std::int64_t, std::string_view ev, std::initializer_list<pc::Field> fields) {
          take(ev, fields);
      }) {
    // This list and the branches of take() must agree: an event take() does not name falls through
    // and is handled as text.
    trace_.only({"text", "mode", "clear", "register", "fontrefused"});
}

void GraphicsMessage::take(std::string_view ev, std::initializer_list<pc::Field> fields) {
    if (ev == "fontrefused") {
        std::string path;
        std::string why;
        for (const pc::Field& f : fields) {
            const auto* s = std::get_if<std::string_view>(&f.value);
            if (s == nullptr) continue;
            if (f.name == "path") path = *s;
            if (f.name == "why") why = *s;
        }
        // The first reason met for a path stands; later ones for the same path are dropped, as are
        // new paths once 16 are held.
        const bool known = std::any_of(refused_fonts_.begin(), refused_fonts_.end(),
                                       [&](const auto& r) { return r.first == path; });
        if (!known && refused_fonts_.size() < kMaxRefusedFonts) {
            refused_fonts_.emplace_back(std::move(path), std::move(why));
        }
        return;
    }
    if (ev == "register") {
        std::string pattern;
        int count = 0;
        for (const pc::Field& f : fields) {
            if (const auto* s = std::get_if<std::string_view>(&f.value); s && f.name == "pattern") {
                pattern = *s;
            } else if (const auto* n = std::get_if<std::int64_t>(&f.value);
                       n && f.name == "count") {
                // Only the sign matters, and clamping before the narrowing keeps it: 4294967296
                // becomes 1, where a plain cast to a 32-bit int would give 0.
                count = static_cast<int>(std::clamp<std::int64_t>(*n, -1, 1));
            }
        }
        // Each registration overwrites the flag, but the failed patterns stay listed after a
        // success. They count again only if a later registration fails.
        fonts_found_ = count > 0;
        if (!fonts_found_ && font_patterns_.size() < kMaxPatterns) {
            font_patterns_.push_back(std::move(pattern));
        }
        return;
    }
    if (ev == "mode") {
        text_.clear();
        kept_.clear();
        return;
    }
    if (ev == "clear") {
        // A blank screen does not replace the kept text, so clearing twice in a row still leaves
        // the message. The move leaves text_ in an unspecified state, which the clear() after it
        // settles.
        if (!trim(text_).empty()) kept_ = std::move(text_);
        text_.clear();
        return;
    }
    for (const pc::Field& f : fields) {
        if (f.name != "s") continue;
        if (const auto* s = std::get_if<std::string_view>(&f.value)) text_ += *s;
    }
    // The oldest bytes go first: at 5000 bytes the first 904 are dropped. A character is one byte
    // here, so the cut cannot split one.
    if (text_.size() > kMaxText) text_.erase(0, text_.size() - kMaxText);
}

std::string GraphicsMessage::last_text() const {
    // Blank lines before and after the message say nothing on a terminal.
    const std::string_view text = trim(text_).empty() ? trim(kept_) : trim(text_);
    return utf8_of(text);
}

std::string GraphicsMessage::end_line(std::string_view host_cwd) const {
    std::string line = one_line(last_text());
    // A page with nothing but the heading and the key prompt also ends here, so the font hint is
    // never printed without a message before it.
    if (line.empty()) return {};
    line = "jox: " + line;
    // The flag starts out false, so the pattern list is what tells a failed registration from none
    // at all.
    if (!fonts_found_ && !font_patterns_.empty()) {
        std::vector<std::string> folders;
        for (const auto& p : font_patterns_) {
            auto folder = pattern_folder(p, host_cwd);
            // Several patterns may share a folder; it is named once, in the order first tried.
            if (folder && std::find(folders.begin(), folders.end(), *folder) == folders.end()) {
                folders.push_back(*folder);
            }
        }
        line += " No fonts (";
        line += kFontFiles;
        line += ")";
        // Two folders read " in /a, /b"; with none that could be mapped, the text goes straight on
        // to the semicolon.
        for (std::size_t i = 0; i < folders.size(); ++i) {
            line += i == 0 ? " in " : ", ";
            line += pc::printable_path(folders[i]);
        }
        line +=
            "; ROMAN.FON was looked for in the current folder and along JOX and PATH. "
            "JOX names the fonts' folder: JOX=/path/to/fonts jox";
    }
    return line;
}

std::vector<std::string> GraphicsMessage::refused_font_lines() const {
    std::vector<std::string> lines;
    for (const auto& [path, why] : refused_fonts_) {
        lines.push_back("jox: the font file " + pc::printable_path(path) +
                        " was found but not used: " + pc::printable(why, pc::kPrintablePathMost));
    }
    return lines;
}

}  // namespace desktop
