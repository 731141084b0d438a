// JOX_TIMING_FILE, where each key's key-to-screen time is written: opened so that a pipe
// nobody reads fails at once instead of holding up the start, closed with its fault said.
#pragma once

#include <cstdio>
#include <string>

#include "pc/expected.h"

namespace desktop {

// The file at `path`, made or emptied, for writing, or why not (a FIFO without a reader is
// refused at once, ENXIO). Writes to it block as usual. The file is never null.
pc::Expected<std::FILE*> open_timing_file(const std::string& path);

// Closes `file`; the fault when the last writes or the close failed, else empty.
std::string close_timing_file(std::FILE* file, const std::string& path);

}  // namespace desktop
