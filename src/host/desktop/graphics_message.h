// The program's last message, for standard error: once jox has gone (the window closed,
// the terminal's own screen back) the person who started it can still read why it ended.
//
// The message is the text the program wrote last with the adapter's font: the text since
// the screen was last cleared, or, when the screen has been cleared since, the text it held
// then (a page cleared after its key wait); a mode set forgets it. The font registrations
// are kept too, to say where the fonts were looked for when none could be registered.
//
// It listens to the machine's trace, restricted to the few kinds it needs.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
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

  private:
    void take(std::string_view ev, std::initializer_list<pc::Field> fields);

    std::string text_;  // code page 437, as written since the last clear or mode set
    std::string kept_;  // the text the screen held when it was last cleared
    std::vector<std::string> font_patterns_;  // registrations that found no font, in order
    bool fonts_found_ = false;                // the last registration found fonts
    pc::Trace trace_;
};

}  // namespace desktop
