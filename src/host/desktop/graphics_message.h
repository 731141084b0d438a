// The last text the program wrote with the adapter's font since the screen was last
// cleared or its mode set: a message written on a graphics screen just before the program
// ends is also given on standard error, where the person who started jox can read it
// once the window has gone.
//
// It listens to the machine's trace, restricted to the few kinds it needs.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "pc/trace.h"

namespace desktop {

class GraphicsMessage {
  public:
    GraphicsMessage();
    GraphicsMessage(const GraphicsMessage&) = delete;
    GraphicsMessage& operator=(const GraphicsMessage&) = delete;

    pc::Trace& trace() { return trace_; }
    // The text since the last clear or mode set, as UTF-8, without blank lines around it.
    std::string last_text() const;

  private:
    void take(std::string_view ev, std::initializer_list<pc::Field> fields);

    std::string text_;  // code page 437, as written
    pc::Trace trace_;
};

}  // namespace desktop
