// The program's last message, for standard error: once jox has gone (the window closed,
// the terminal's own screen back) the person who started it can still read why it ended.
//
// The message is the text the program wrote last with the adapter's font: the text since
// the screen was last cleared, or, when the screen has been cleared since, the text it held
// then (a page cleared after its key wait); a mode set forgets it. The font registrations
// are kept too, to say where the fonts were looked for when none could be registered.
//
// The font files that were found but refused (cut short, too large, unreadable, no font in
// them) are kept with the reader's reason, so that jox can name them even when the program
// went on with another font.
//
// It listens to the machine's trace, restricted to the few kinds it needs.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/trace.h"

namespace desktop {

class GraphicsMessage {
  public:
    GraphicsMessage();
    GraphicsMessage(const GraphicsMessage&) = delete;
    GraphicsMessage& operator=(const GraphicsMessage&) = delete;

    pc::Trace& trace() { return trace_; }
    // The last message as UTF-8, without blank lines around it.
    std::string last_text() const;
    // The last message as one line for standard error, "jox: ..." (empty when the program
    // wrote none). When the last font registration found no font, the line goes on with the
    // folders tried and how to name the fonts' folder. host_cwd: the current directory, for
    // the relative patterns.
    std::string end_line(std::string_view host_cwd) const;
    // One "jox: " line for each font file found but refused, with the reason, in the order
    // first met (each file once).
    std::vector<std::string> refused_font_lines() const;

  private:
    void take(std::string_view ev, std::initializer_list<pc::Field> fields);

    std::string text_;  // code page 437, as written since the last clear or mode set
    std::string kept_;  // the text the screen held when it was last cleared
    std::vector<std::string> font_patterns_;  // registrations that found no font, in order
    bool fonts_found_ = false;                // the last registration found fonts
    std::vector<std::pair<std::string, std::string>> refused_fonts_;  // path, reason
    pc::Trace trace_;
};

}  // namespace desktop
