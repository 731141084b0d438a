// A machine with no input for the graphics library tests, with the trace kept in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "pc/machine.h"
#include "pc/trace.h"
#include "pc/video.h"
#include "support/trace_reader.h"

namespace gfx_test {

// Runs a pc::Machine with no user behind it and gives tests direct views of its screen and trace.
// start() builds a fresh machine and trace and resets the library; start_in() also sets a video
// mode. One of them must run before the accessors, which dereference machine_. An idle wait throws
// pc::ProgramExit with 124, so a test that waits for input ends instead of hanging.
class NoInput : public pc::Host {
  public:
    void on_deadline(pc::Machine&) override {}
    void on_idle_wait(pc::Machine&) override { throw pc::ProgramExit{124}; }
};

class GfxTest : public testing::Test {
  protected:
    void start(pc::AdapterKind kind, int start_mode) {
        // Torn down in order of use: the machine was given a pointer to the trace, and the trace
        // was built on the file.
        machine_.reset();
        trace_.reset();
        if (trace_file_ != nullptr) std::fclose(trace_file_);
        trace_file_ = std::tmpfile();
        pc::MachineConfig config;
        config.adapter = kind;
        config.start_mode = start_mode;
        machine_ = std::make_unique<pc::Machine>(config, host_);
        trace_ = std::make_unique<pc::Trace>(trace_file_);
        machine_->set_trace(trace_.get());
        gfx_reset();
    }
    // Start on an adapter and set a mode through the library.
    void start_in(pc::AdapterKind kind, int mode) {
        start(kind, kind == pc::AdapterKind::hercules || kind == pc::AdapterKind::mono ? 7 : 3);
        ASSERT_NE(gfx_set_video_mode(static_cast<std::int16_t>(mode)), 0);
    }

    void TearDown() override {
        machine_.reset();
        if (trace_file_ != nullptr) std::fclose(trace_file_);
        trace_file_ = nullptr;
    }

    pc::Machine& machine() { return *machine_; }
    pc::VideoAdapter& video() { return machine_->video_adapter(); }

    std::uint8_t pixel(int x, int y, int page = -1) {
        const auto& v = video();
        // Row-major with x and y from 0: at 320 pixels wide, (5, 2) is index 645. A negative page
        // selects the active one.
        return v.pixels(page < 0 ? v.active_page()
                                 : page)[static_cast<std::size_t>(y * v.mode().width_px + x)];
    }
    int lit_pixels(int page = -1) {
        int n = 0;
        for (std::uint8_t p : video().pixels(page < 0 ? video().active_page() : page)) n += p != 0;
        return n;
    }
    pc::TextCell cell(int row, int column, int page = -1) {
        const auto& v = video();
        // Rows and columns count from 1: with 80 columns, row 2, column 3 is index 82.
        return v.cells(
            page < 0 ? v.active_page()
                     : page)[static_cast<std::size_t>((row - 1) * v.mode().columns + (column - 1))];
    }
    std::string row_text(int row) {
        std::string s;
        for (int c = 1; c <= video().mode().columns; ++c) s += static_cast<char>(cell(row, c).ch);
        return s;
    }

    // The trace lines written so far.
    std::vector<std::string> trace_lines() { return trace_reader::lines_of(trace_file_); }
    // The last trace line of kind `ev`, without its time stamp; empty when there is none.
    std::string last_trace(const std::string& ev) {
        // The closing quote makes the kind match whole, so asking for mode does not find mode_set.
        const std::string key = "\"ev\":\"" + ev + "\"";
        const auto lines = trace_lines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            const auto at = it->find(key);
            // Drops what precedes the key and restores the brace: {"t":5,"ev":"x"} becomes
            // {"ev":"x"}.
            if (at != std::string::npos) return "{" + it->substr(at);
        }
        return {};
    }

  private:
    NoInput host_;
    std::FILE* trace_file_ = nullptr;
    std::unique_ptr<pc::Trace> trace_;
    std::unique_ptr<pc::Machine> machine_;
};

}  // namespace gfx_test
