// The last text the program wrote with the adapter's font since the screen was last
// cleared or its mode set: a message written on a graphics screen just before the program
// ends is also given on standard error, where the person who started jox can read it
// once the window has gone.
//
// It listens to the machine's trace, restricted to the few kinds it needs.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "pc/trace.h"

namespace desktop {

class GraphicsMessage {
  public:
    GraphicsMessage();
    ~GraphicsMessage();
    GraphicsMessage(const GraphicsMessage&) = delete;
    GraphicsMessage& operator=(const GraphicsMessage&) = delete;

    pc::Trace& trace() { return *trace_; }
    // The text since the last clear or mode set, as UTF-8.
    std::string last_text();

    // One trace line taken in (the listener's own input; public for tests).
    void take_line(std::string_view line);

  private:
    static ssize_t write_cookie(void* self, const char* data, std::size_t size);

    std::FILE* file_ = nullptr;
    std::unique_ptr<pc::Trace> trace_;
    std::string partial_;
    std::string text_;
};

// A JSON string value (after its opening quote) decoded to UTF-8, up to its closing quote.
std::string decode_json_string(std::string_view s);

}  // namespace desktop
