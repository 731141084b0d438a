/*
 * Runs the virtual PC's devices against one virtual clock. Program calls reach the ports and the
 * key wait through Impl, while a host uses the Machine methods, which forward to the same devices.
 * Code that feeds the keyboard or exchanges data bytes with it calls reschedule() afterwards,
 * because boundary() looks only at the cached next_due_ns. A key byte travels from a keyboard
 * event through the IRQ1 request latch to the handler in vector 9, which can read it at port 60h.
 */
#include "pc/machine.h"

#include <stdexcept>

#include "pc/dos_path.h"
#include "pc/machine_impl.h"

namespace pc {

namespace {
Machine* g_current = nullptr;
}  // namespace

// A Handler carries no arguments, so the machine has to be found through Machine::current().
void bios_keyboard_handler() {
    Machine::current().impl().bios_keyboard_interrupt();
}

// Members are built in the order the struct declares them: cfg is moved into config first, so the
// devices must read config, and timer must exist before system_port asks for its reload.
Machine::Impl::Impl(Machine& owner, MachineConfig cfg, Host& h)
    : self(owner),
      config(std::move(cfg)),
      host(h),
      system_port(timer.reload(), config.speaker_changes),
      bios(config.enhanced_keyboard, config.lock_flags, config.layout),
      dos(config.start_calendar_s, config.memory_kb, config.environment, config.host_cwd),
      video(config.adapter, config.start_mode) {
    pic.set_vector(Pic::kKeyboardVector, &bios_keyboard_handler);
}

void Machine::Impl::run_due() {
    for (;;) {
        // Several events may be due at once. The request is a latch, so two of them before a
        // delivery still leave one request.
        while (keyboard.next_event_ns() <= now_ns) {
            if (keyboard.run_event()) pic.request_irq1();
        }
        if (now_ns < host_deadline_ns) break;
        // Cleared and rescheduled before the call: a host that calls advance_to from on_deadline
        // re-enters this function, and a deadline still set would fire again.
        host_deadline_ns = kNever_ns;
        reschedule();
        host.on_deadline(self);
    }
    reschedule();
}

// Keyboard events run here only latch IRQ1; the handler waits for the next boundary(). With now_ns
// at 500, a t_ns of 300 leaves the clock alone but still runs what is due.
void Machine::Impl::advance_to(std::int64_t t_ns) {
    if (t_ns > now_ns) now_ns = t_ns;
    run_due();
}

void Machine::Impl::deliver_irq1() {
    // Taken before the handler runs, so a byte arriving meanwhile can latch a fresh request.
    pic.accept_irq1();
    Handler handler = pic.vector(Pic::kKeyboardVector);
    if (trace) trace->emit(now_ns, "irq", {{"n", 1}});
    // The CPU clears the interrupt flag on the way in; the return puts it back.
    bool saved = pic.interrupts_enabled;
    // Seam calls made by the handler pass through boundary() too. Even if it turns interrupts on
    // again, IRQ1 stays blocked until the end of interrupt.
    pic.interrupts_enabled = false;
    if (handler) handler();
    pic.interrupts_enabled = saved;
}

void Machine::Impl::bios_keyboard_interrupt() {
    // Works on the devices directly, so no seam boundary occurs inside. The end of interrupt comes
    // after the scan code is handled, which keeps the next IRQ1 out until then.
    std::uint8_t byte = keyboard.read_data(now_ns);
    reschedule();
    bios.handle_scan_code(byte);
    pic.write_command(Pic::kEoi);
    charge(kBiosKeyboardHandler_ns);
}

void Machine::Impl::port_write(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case 0x20:
            pic.write_command(value);
            break;
        case 0x21:
            pic.write_mask(value);
            break;
        case 0x42:
            // The speaker side learns of a new reload only when write_data returns true.
            if (timer.write_data(value)) system_port.reload_changed(now_ns, timer.reload());
            break;
        case 0x43:
            timer.write_mode(value);
            break;
        case 0x60: {
            std::optional<std::uint8_t> leds = keyboard.write_data(now_ns, value);
            reschedule();
            if (leds && trace) trace->emit(now_ns, "leds", {{"pattern", unsigned{*leds}}});
            break;
        }
        case 0x61:
            system_port.write(now_ns, value);
            break;
        default:
            break;  // 64h (controller commands) and unused ports
    }
}

std::uint8_t Machine::Impl::port_read(std::uint16_t port) {
    switch (port) {
        case 0x20:
            return pic.read_command();
        case 0x21:
            return pic.read_mask();
        case 0x42:
            return timer.read_data();
        case 0x60: {
            std::uint8_t value = keyboard.read_data(now_ns);
            reschedule();
            return value;
        }
        case 0x61:
            return system_port.read();
        case 0x64:
            return keyboard.read_status(now_ns);
        default:
            return 0xFF;  // nothing answers
    }
}

// The IRQ1 handler is what fills the BIOS buffer, so interrupts must be on or no key would ever
// show up here. With a keyboard event at 5000 and the deadline at 8000, time moves to 5000 and the
// next boundary() delivers the interrupt. With the event at 9000, or a tie, the host is asked
// instead.
void Machine::Impl::wait_for_key(std::uint8_t fn) {
    bool saved = pic.interrupts_enabled;
    pic.interrupts_enabled = true;
    for (;;) {
        boundary();
        if (bios.key_waiting(fn)) break;
        std::int64_t next_ns = keyboard.next_event_ns();
        if (next_ns < host_deadline_ns) {
            advance_to(next_ns);
        } else {
            host.on_idle_wait(self);
        }
    }
    pic.interrupts_enabled = saved;
}

// --- Machine ----------------------------------------------------------------------------

Machine::Machine(MachineConfig config, Host& host)
    : impl_(std::make_unique<Impl>(*this, std::move(config), host)) {
    g_current = this;
}

Machine::~Machine() {
    // Leaves the pointer alone if another Machine has become current.
    if (g_current == this) g_current = nullptr;
}

Machine& Machine::current() {
    if (!g_current) throw std::logic_error("no virtual PC is running");
    return *g_current;
}

const MachineConfig& Machine::config() const {
    return impl_->config;
}

std::int64_t Machine::now_ns() const {
    return impl_->now_ns;
}

void Machine::advance_to(std::int64_t t_ns) {
    impl_->advance_to(t_ns);
}

// A deadline already reached does not fire here but at the next boundary or advance_to.
void Machine::set_host_deadline(std::int64_t t_ns) {
    impl_->host_deadline_ns = t_ns;
    impl_->reschedule();
}

std::int64_t Machine::next_event_ns() const {
    return impl_->keyboard.next_event_ns();
}

void Machine::key_press(std::span<const std::uint8_t> make) {
    // The observer is told before the keyboard changes, with the same time stamp the keyboard
    // gets.
    if (impl_->key_observer) impl_->key_observer->key_input(impl_->now_ns, KeyInput::press, make);
    impl_->keyboard.press(impl_->now_ns, make);
    impl_->reschedule();
}

void Machine::key_release(std::span<const std::uint8_t> brk) {
    if (impl_->key_observer) impl_->key_observer->key_input(impl_->now_ns, KeyInput::release, brk);
    impl_->keyboard.release(impl_->now_ns, brk);
    impl_->reschedule();
}

void Machine::key_bytes(std::span<const std::uint8_t> bytes) {
    if (impl_->key_observer) impl_->key_observer->key_input(impl_->now_ns, KeyInput::bytes, bytes);
    impl_->keyboard.send(impl_->now_ns, bytes);
    impl_->reschedule();
}

void Machine::set_key_observer(KeyInputObserver* observer) {
    impl_->key_observer = observer;
}

std::size_t Machine::keyboard_unsent() const {
    return impl_->keyboard.unsent();
}

void Machine::script_replies(KeyboardReply reply, int count) {
    impl_->keyboard.script_replies(reply, count);
}

VideoAdapter& Machine::video_adapter() {
    return impl_->video;
}

std::vector<SpeakerEvent> Machine::take_speaker_events() {
    return impl_->system_port.take_events();
}

std::uint8_t Machine::keyboard_leds() const {
    return impl_->keyboard.leds();
}

std::uint8_t Machine::bios_lock_flags() const {
    // Reads the BIOS directly, not through the seam, so a host looking at the locks costs no
    // virtual time.
    return impl_->bios.peek(Bios::kKeyboardFlags);
}

void Machine::set_trace(Trace* trace) {
    impl_->trace = trace;
}

Trace* Machine::trace() const {
    return impl_->trace;
}

std::string Machine::to_dos_path(std::string_view host_path) const {
    // The pc:: is needed: the member's own name hides the free function.
    return pc::to_dos_path(host_path, impl_->config.host_cwd);
}

}  // namespace pc
