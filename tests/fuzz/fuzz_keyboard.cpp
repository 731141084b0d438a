// libFuzzer over raw keyboard bytes into the virtual PC: the bytes are pairs (what, value)
// at growing virtual times: a literal byte, a make or break with typematic repeat, or the
// keyboard's scripted answers to commands. They reach the BIOS's handler first (its key
// buffer read through the keyboard service, the lights command sent now and then), then
// the program's keyboard hook. The BIOS buffer never gives more than 15 keys at once, and
// the run ends at its time.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/headless/run.h"
#include "host/headless/script.h"
#include "input/keyboard.h"
#include "pc/seam.h"

namespace {

constexpr std::uint8_t kBiosFlagsOffset = 0x17;

std::vector<headless::ScriptEvent> events_from(std::span<const std::uint8_t> data) {
    std::vector<headless::ScriptEvent> events;
    std::int64_t t_ms = 0;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const std::uint8_t what = data[i];
        const std::uint8_t value = data[i + 1];
        t_ms += what >> 3;  // 0 to 31 ms after the one before
        headless::ScriptEvent e;
        e.t_ms = t_ms;
        e.line = static_cast<int>(i / 2 + 1);
        e.bytes.data[0] = value;
        e.bytes.size = 1;
        switch (what & 7) {
            case 5:
                e.kind = headless::InputKind::press;
                break;
            case 6:
                e.kind = headless::InputKind::release;
                break;
            case 7:
                e.kind = headless::InputKind::replies;
                e.reply = (value & 0x80) != 0 ? pc::KeyboardReply::none : pc::KeyboardReply::resend;
                e.count = value & 3;
                break;
            default:
                e.kind = headless::InputKind::bytes;
                break;
        }
        events.push_back(e);
    }
    return events;
}

[[noreturn]] void read_keys(std::int64_t half_ns, std::uint8_t lights) {
    // The BIOS's handler: keys through the keyboard service, a lights command each 50 ms.
    std::int64_t next_lights_ns = 0;
    while (pc::Machine::current().now_ns() < half_ns) {
        int waiting = 0;
        while (pc::bios_key_status(0x11).has_value()) {
            pc::bios_key_read(0x10);
            if (++waiting > 15) __builtin_trap();
        }
        if (pc::Machine::current().now_ns() >= next_lights_ns) {
            pc::outp(0x60, 0xED);
            pc::count_passes(50);
            (void)pc::inp(0x64);
            (void)pc::inp(0x60);
            pc::outp(0x60, lights & 7);
            next_lights_ns = pc::Machine::current().now_ns() + 50'000'000;
        }
        (void)pc::peek(kBiosFlagsOffset);
        pc::count_passes(250);  // about a millisecond
    }
    // The program's hook: the screens' poll takes each key.
    install_keyboard_hook();
    for (;;) {
        if (key_state.key_down != 0) {
            if (key_state.scan_code > 0xFF) __builtin_trap();
            key_state.key_down = 0;
            key_state.scan_code = 0xFF;
        }
        pc::count_passes(250);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::vector<headless::ScriptEvent> events = events_from(std::span(data + 1, size - 1));
    const std::int64_t last_ms = events.empty() ? 0 : events.back().t_ms;
    headless::Options options;
    options.until_ms = 2 * last_ms + 200;
    options.enhanced = (data[0] & 0x80) != 0;
    options.lock_flags = static_cast<std::uint8_t>(data[0] & 0x70);
    headless::RunSetup setup;
    setup.events = std::move(events);
    setup.environment = std::vector<std::string>{};
    setup.cwd = "/";
    const std::int64_t half_ns = (last_ms + 100) * 1'000'000;
    const std::uint8_t lights = data[0];
    setup.entry = [half_ns, lights](std::span<const std::string>) {
        reset_keyboard_state();
        read_keys(half_ns, lights);
    };
    const headless::Result r = headless::run(options, std::move(setup));
    if (r.ending != headless::Ending::until) __builtin_trap();
    reset_keyboard_state();
    return 0;
}
