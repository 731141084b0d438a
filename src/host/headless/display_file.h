// Display files of a headless run: the visual page as a PNG at the mode's own size, or the
// text dump of a text mode.
#pragma once

#include <string>

#include "host/headless/options.h"
#include "pc/expected.h"
#include "pc/video.h"
#include "pc/video_render.h"

namespace headless {

// Writes the display to `file`; a failure names the file and what went wrong.
pc::Expected<void> write_display(const pc::VideoAdapter& video, const DisplayFile& file);

// A frame as an 8-bit RGB PNG file.
pc::Expected<void> write_png(const pc::Frame& frame, const std::string& path);

}  // namespace headless
