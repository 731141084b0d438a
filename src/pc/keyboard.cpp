/*
 * Models the keyboard and its controller on a clock that the caller supplies. Key bytes wait in
 * unsent_ and command answers in replies_; run_event moves one byte at a time into the single
 * output buffer, and read_data frees it for the next. The caller asks next_event_ns when something
 * is due and then calls run_event, which takes no time of its own but works from the scheduled
 * one. A held key adds to unsent_ through the same events.
 */
#include "pc/keyboard.h"

#include <algorithm>

namespace pc {

namespace {

// What identifies a key in its make or break bytes: the codes without prefixes and
// without the break bit, in order. (Print Screen's make E0 2A E0 37 and break
// E0 B7 E0 AA name the same two codes.)
std::vector<std::uint8_t> key_codes(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> codes;
    for (std::uint8_t b : bytes) {
        if (b == 0xE0 || b == 0xE1) continue;
        codes.push_back(b & 0x7F);
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

}  // namespace

void Keyboard::send(std::int64_t t_ns, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        if (unsent_.size() >= kMaxUnsent) break;
        unsent_.push_back(Byte{b, t_ns});
    }
}

void Keyboard::press(std::int64_t t_ns, std::span<const std::uint8_t> make) {
    send(t_ns, make);
    repeat_.assign(make.begin(), make.end());
    repeat_start_ns_ = t_ns;
    repeat_index_ = 0;
}

void Keyboard::release(std::int64_t t_ns, std::span<const std::uint8_t> brk) {
    send(t_ns, brk);
    if (!repeat_.empty() && key_codes(brk) == key_codes(repeat_)) stop_typematic();
}

void Keyboard::script_replies(KeyboardReply reply, int count) {
    if (count > 0) reply_script_.push_back(ReplyRun{reply, count});
}

std::int64_t Keyboard::delivery_ns() const {
    if (output_full_) return kNever_ns;
    const Byte* next = nullptr;
    if (!replies_.empty()) {
        next = &replies_.front();
    } else if (!unsent_.empty() && !scanning_stopped_) {
        next = &unsent_.front();
    } else {
        return kNever_ns;
    }
    // A byte ready at 5.2 ms waits until 6 ms if the buffer was emptied at 5 ms.
    return std::max(next->ready_ns, emptied_ns_ + kByteSerial_ns);
}

std::int64_t Keyboard::typematic_ns() const {
    if (repeat_.empty()) return kNever_ns;
    // Multiplying before dividing keeps rounding from adding up: repeat 0 falls 500 ms after the
    // press, repeat 1 at 591.743119 ms.
    return repeat_start_ns_ + kTypematicDelay_ns +
           repeat_index_ * kTypematicRateNumerator_ns / kTypematicRateDenominator;
}

std::int64_t Keyboard::next_event_ns() const {
    return std::min(delivery_ns(), typematic_ns());
}

bool Keyboard::run_event() {
    std::int64_t repeat_ns = typematic_ns();
    std::int64_t deliver_ns = delivery_ns();
    if (repeat_ns == kNever_ns && deliver_ns == kNever_ns) return false;
    if (repeat_ns <= deliver_ns) {
        send(repeat_ns, repeat_);
        ++repeat_index_;
        return false;
    }
    // The chosen queue cannot be empty here: delivery_ns would then have given kNever_ns, and one
    // of the branches above would have returned.
    std::deque<Byte>& from = replies_.empty() ? unsent_ : replies_;
    output_ = from.front().value;
    from.pop_front();
    output_full_ = true;
    return true;
}

std::uint8_t Keyboard::read_data(std::int64_t t_ns) {
    if (output_full_) {
        output_full_ = false;
        // Reading an already empty buffer leaves this time alone, so repeated reads do not delay
        // the next byte.
        emptied_ns_ = t_ns;
    }
    return output_;
}

std::uint8_t Keyboard::read_status(std::int64_t t_ns) const {
    std::uint8_t status = kStatusSystem | kStatusNotInhibited;
    if (output_full_) status |= kStatusOutputFull;
    if (t_ns < input_busy_until_ns_) status |= kStatusInputFull;
    return status;
}

std::optional<std::uint8_t> Keyboard::write_data(std::int64_t t_ns, std::uint8_t value) {
    input_busy_until_ns_ = t_ns + kInputBusy_ns;
    scanning_stopped_ = false;
    KeyboardReply reply = KeyboardReply::ack;
    if (!reply_script_.empty()) {
        reply = reply_script_.front().reply;
        if (--reply_script_.front().count <= 0) reply_script_.pop_front();
    }
    // A byte that is not acknowledged leaves awaiting_pattern_ as it was, so a light pattern
    // answered with FEh can be written again and then be taken.
    if (reply == KeyboardReply::none) return std::nullopt;
    if (reply == KeyboardReply::resend) {
        replies_.push_back(Byte{kResend, t_ns + kReplyDelay_ns});
        return std::nullopt;
    }
    replies_.push_back(Byte{kAck, t_ns + kReplyDelay_ns});
    // Tested before the pattern, so a second EDh restarts the command instead of setting the
    // lights.
    if (value == kSetIndicators) {
        awaiting_pattern_ = true;
        scanning_stopped_ = true;
        return std::nullopt;
    }
    if (awaiting_pattern_) {
        awaiting_pattern_ = false;
        leds_ = value & 0x07;
        return leds_;
    }
    return std::nullopt;
}

}  // namespace pc
