// A virtual PC for unit tests.
//
// TestHost is a pc::Host with a list of timed actions (lambdas run at their virtual
// times, in time order, same-time actions in the order given) and an end time: once
// virtual time reaches the end, on_deadline and on_idle_wait throw pc::ProgramExit{124},
// as jox-sim does at --until. on_idle_wait moves time on to the next action (or the end).
//
// TestMachine owns a Machine and its TestHost:
//
//     TestMachine tm;                                   // default MachineConfig, 60 s
//     tm.at_ms(100, [](pc::Machine& m) { m.key_press(bytes); });
//     int code = tm.run([] { ... seam calls ... });    // exit code, or -1 when f returned
//
// trace_on() writes the trace to a temporary file; trace_lines() reads it back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/trace.h"

namespace test {

class TestHost : public pc::Host {
  public:
    using Action = std::function<void(pc::Machine&)>;

    explicit TestHost(std::int64_t end_ns) : end_ns_(end_ns) {}

    void add(std::int64_t t_ns, Action action);
    // The next time the host needs the machine to stop at: next action or the end.
    std::int64_t next_deadline_ns() const;

    void on_deadline(pc::Machine& m) override;
    void on_idle_wait(pc::Machine& m) override;

    int idle_waits = 0;  // how often the program waited for input with nothing to do

  private:
    struct Timed {
        std::int64_t t_ns;
        Action action;
    };
    std::vector<Timed> actions_;  // sorted by time, stable
    std::int64_t end_ns_;
};

class TestMachine {
  public:
    explicit TestMachine(pc::MachineConfig config = {}, std::int64_t end_ms = 60'000);
    ~TestMachine();

    pc::Machine& machine() { return *machine_; }
    TestHost& host() { return host_; }
    std::int64_t now_ms() const { return machine_->now_ns() / 1'000'000; }

    // Run `action` at virtual time t_ms.
    void at_ms(std::int64_t t_ms, TestHost::Action action);
    void at_ns(std::int64_t t_ns, TestHost::Action action);
    // Shorthands for keyboard input at t_ms.
    void press_at_ms(std::int64_t t_ms, std::vector<std::uint8_t> make);
    void release_at_ms(std::int64_t t_ms, std::vector<std::uint8_t> brk);
    void bytes_at_ms(std::int64_t t_ms, std::vector<std::uint8_t> bytes);

    // Runs a piece of program; returns the exit code it ended with, or -1 if it returned.
    int run(const std::function<void()>& program);

    // The trace, to a temporary file.
    void trace_on();
    std::vector<std::string> trace_lines();

  private:
    TestHost host_;
    std::unique_ptr<pc::Machine> machine_;
    std::FILE* trace_file_ = nullptr;
    std::unique_ptr<pc::Trace> trace_;
};

}  // namespace test
