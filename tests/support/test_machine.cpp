/*
 * Drives a virtual machine from a time-sorted list of actions and ends the program under test by
 * exception. The scheduling methods feed TestHost's list and then hand the machine the nearest
 * deadline; when that time comes the host runs what is due and sets the next one. The exit
 * exception unwinds through the program to TestMachine::run, which turns it into a return code.
 */
#include "test_machine.h"

#include <algorithm>

#include "trace_reader.h"

namespace test {

void TestHost::add(std::int64_t t_ns, Action action) {
    // upper_bound lands after entries of equal time, which keeps same-time actions in the order
    // they were added.
    auto at = std::upper_bound(actions_.begin(), actions_.end(), t_ns,
                               [](std::int64_t t, const Timed& a) { return t < a.t_ns; });
    actions_.insert(at, Timed{t_ns, std::move(action)});
}

std::int64_t TestHost::next_deadline_ns() const {
    return actions_.empty() ? end_ns_ : std::min(actions_.front().t_ns, end_ns_);
}

void TestHost::on_deadline(pc::Machine& m) {
    while (!actions_.empty() && actions_.front().t_ns <= m.now_ns() &&
           actions_.front().t_ns < end_ns_) {
        // Taken out of the list before it runs, because the action may itself add entries and move
        // the vector's storage.
        Action action = std::move(actions_.front().action);
        actions_.erase(actions_.begin());
        action(m);
    }
    // An action timed exactly at the end never runs: the loop stops short of end_ns_ and this
    // throws first.
    if (m.now_ns() >= end_ns_) throw pc::ProgramExit{124};
    m.set_host_deadline(next_deadline_ns());
}

void TestHost::on_idle_wait(pc::Machine& m) {
    ++idle_waits;
    std::int64_t next = next_deadline_ns();
    if (next <= m.now_ns()) {
        on_deadline(m);
    } else {
        m.advance_to(next);
    }
}

TestMachine::TestMachine(pc::MachineConfig config, std::int64_t end_ms)
    : host_(end_ms * 1'000'000), machine_(std::make_unique<pc::Machine>(std::move(config), host_)) {
    machine_->set_host_deadline(host_.next_deadline_ns());
}

TestMachine::~TestMachine() {
    // The machine is destroyed only after this body, so it lets go of the trace before the file
    // closes.
    machine_->set_trace(nullptr);
    if (trace_file_) std::fclose(trace_file_);
}

void TestMachine::at_ns(std::int64_t t_ns, TestHost::Action action) {
    host_.add(t_ns, std::move(action));
    // The new action may be earlier than the deadline the machine holds, so it is set afresh.
    machine_->set_host_deadline(host_.next_deadline_ns());
}

void TestMachine::at_ms(std::int64_t t_ms, TestHost::Action action) {
    at_ns(t_ms * 1'000'000, std::move(action));
}

void TestMachine::press_at_ms(std::int64_t t_ms, std::vector<std::uint8_t> make) {
    at_ms(t_ms, [make = std::move(make)](pc::Machine& m) { m.key_press(make); });
}

void TestMachine::release_at_ms(std::int64_t t_ms, std::vector<std::uint8_t> brk) {
    at_ms(t_ms, [brk = std::move(brk)](pc::Machine& m) { m.key_release(brk); });
}

void TestMachine::bytes_at_ms(std::int64_t t_ms, std::vector<std::uint8_t> bytes) {
    at_ms(t_ms, [bytes = std::move(bytes)](pc::Machine& m) { m.key_bytes(bytes); });
}

int TestMachine::run(const std::function<void()>& program) {
    try {
        program();
    } catch (const pc::ProgramExit& e) {
        return e.code;
    }
    return -1;
}

void TestMachine::trace_on() {
    if (!trace_file_) trace_file_ = std::tmpfile();
    if (!trace_file_) return;
    trace_ = std::make_unique<pc::Trace>(trace_file_);
    machine_->set_trace(trace_.get());
}

std::vector<std::string> TestMachine::trace_lines() {
    return trace_reader::lines_of(trace_file_);
}

}  // namespace test
