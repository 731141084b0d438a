// The bytes of a script, one line at a time, readable twice: once to check every line before
// the run, and again while the run takes its events. Nothing but the line being read is held.
//
// Standard input and files that cannot be read again from their start (pipes) are copied to
// an unlinked temporary file (in TMPDIR, else /tmp) during the first reading; the second
// reading is of the copy.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/expected.h"

namespace headless {

class ScriptInput {
  public:
    // Text held by the caller, which must outlive the input; `name` names it in messages.
    static ScriptInput of_text(std::string_view text, std::string name);

    // Opens the script file `path` ("-" = standard input).
    pc::Expected<void> open(const std::string& path);

    // The next line without its '\n' (any bytes, valid until the next call); after the last
    // '\n' the rest is one more line, empty or not. False at the end or on a fault.
    bool next_line(std::string_view& line);

    // Back to the first line, once the first reading has reached the end; false on a fault.
    bool rewind();

    // "" or why the script could not be read (or copied), as a whole message.
    const std::string& fault() const { return fault_; }
    const std::string& name() const { return name_; }

  private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;

    bool fill();  // the next block of the file into block_; false at its end or on a fault
    bool fail(std::string message);

    std::string name_;
    File file_;                 // what is read: the script, or its copy once rewound
    File copy_;                 // the copy being written during the first reading
    bool needs_copy_ = false;   // the script cannot be read from its start again
    std::vector<char> buffer_;  // a block of the file
    std::string_view block_;    // what is left to split: of the text or of buffer_
    std::string_view text_;     // of_text: the whole text
    std::string line_;          // a line that runs across blocks
    bool ended_ = false;        // the last line has been given
    std::string fault_;
};

}  // namespace headless
