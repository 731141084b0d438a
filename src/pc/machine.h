// The virtual PC: one Machine owning its devices.
//
// The program reaches it only through the pc:: seam (pc/seam.h); hosts drive it through
// the calls below and the Host interface. Time is virtual: every seam call charges its
// cost (pc/clock.h) and the machine's own events (keyboard bytes, command replies,
// typematic repeats) happen at their virtual time stamps.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "pc/keyboard_layout.h"
#include "pc/seam.h"
#include "pc/system_port.h"
#include "pc/video.h"

namespace pc {

class Machine;
class Trace;

struct MachineConfig {
    AdapterKind adapter = AdapterKind::vga;
    int start_mode = 3;                          // display mode found at start
    bool enhanced_keyboard = true;               // 40h:96h bit 4
    std::uint8_t lock_flags = 0x20;              // 40h:17h at start
    std::int64_t start_calendar_s = 1767261600;  // 2026-01-01 10:00:00 UTC
    std::uint32_t memory_kb = 512;               // what the DOS allocator can give in all
    std::vector<std::string> environment;        // host "NAME=value" entries, as given
    std::string host_cwd = "/";                  // the host's current directory (host form)
    SpeakerChanges speaker_changes = SpeakerChanges::kept;
    std::optional<KeyboardLayout> layout;  // the BIOS's country layout; none: US
};

// What a host gives the keyboard (Machine::key_press, key_release, key_bytes).
enum class KeyInput { press, release, bytes };

// Sees every key input the host gives the keyboard, as it is given, at its virtual time:
// enough to give the same input again (a recording of a run).
class KeyInputObserver {
  public:
    virtual ~KeyInputObserver() = default;
    virtual void key_input(std::int64_t t_ns, KeyInput kind,
                           std::span<const std::uint8_t> bytes) = 0;
};

// The host side of the machine: about ten calls, documented one by one.
class Host {
  public:
    virtual ~Host() = default;
    // Virtual time has reached the deadline set with Machine::set_host_deadline. The host
    // may post input, present the display, pass on sound, keep real time, set the next
    // deadline, or end the run by throwing ProgramExit.
    virtual void on_deadline(Machine& m) = 0;
    // The program waits for input (a BIOS or DOS key read with nothing buffered) and the
    // machine has no event of its own pending before the host's deadline. The host must
    // post input or move time on (Machine::advance_to), or end the run by throwing.
    virtual void on_idle_wait(Machine& m) = 0;
};

class Machine {
  public:
    Machine(MachineConfig config, Host& host);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine the seam dispatches to. Set for the lifetime of a Machine; only one
    // Machine exists at a time.
    static Machine& current();

    const MachineConfig& config() const;

    // --- time ---
    std::int64_t now_ns() const;
    // Move virtual time on to t_ns (never back), running every machine event due.
    void advance_to(std::int64_t t_ns);
    // The host's deadline fires once: it is cleared before on_deadline is called, which
    // may set the next one.
    void set_host_deadline(std::int64_t t_ns);
    // The time of the machine's next own event (keyboard byte, reply, repeat), or the
    // largest int64 when none is scheduled.
    std::int64_t next_event_ns() const;

    // --- input from the host, at the current virtual time ---
    void key_press(std::span<const std::uint8_t> make);   // make bytes; starts typematic
    void key_release(std::span<const std::uint8_t> brk);  // break bytes; stops typematic
    void key_bytes(std::span<const std::uint8_t> bytes);  // literal bytes, no typematic
    // Every key input from now on is also shown to `observer` (null: none). It must
    // outlive the machine or be taken away first.
    void set_key_observer(KeyInputObserver* observer);
    // Key bytes the keyboard holds and has not sent yet (it holds at most 16).
    std::size_t keyboard_unsent() const;
    // The keyboard answers its next `count` command bytes this way (then ack again).
    void script_replies(KeyboardReply reply, int count);

    // --- what the host shows and plays ---
    VideoAdapter& video_adapter();
    // Speaker changes since the last call (the host takes them away); always empty when
    // the config drops them.
    std::vector<SpeakerEvent> take_speaker_events();
    // The light pattern the keyboard took last (bit 0 Scroll, 1 Num, 2 Caps).
    std::uint8_t keyboard_leds() const;
    // The BIOS data area byte 40h:17h as it stands (the host's lock state).
    std::uint8_t bios_lock_flags() const;

    void set_trace(Trace* trace);
    Trace* trace() const;

    // A host path as the program sees it on drive C: ("/home/ann" -> "C:\home\ann"),
    // relative paths taken against the configured host_cwd (for word 0).
    std::string to_dos_path(std::string_view host_path) const;

    // The implementation: devices and their wiring (pc/machine.cpp).
    struct Impl;
    Impl& impl() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace pc
