// The seam: each call is an instruction boundary on the running Machine, traced and
// charged as pc/machine_impl.h describes.
#include "pc/seam.h"

#include "pc/machine_impl.h"

namespace pc {

namespace {

// Skips the boundary, for calls that must neither deliver an interrupt nor run events. Throws
// std::logic_error through Machine::current() when no Machine exists.
Machine::Impl& machine() {
    return Machine::current().impl();
}

// The Impl after the instruction boundary of a seam call.
Machine::Impl& enter() {
    Machine::Impl& m = machine();
    // May run the host's deadline callback and a whole interrupt handler. now_ns can therefore
    // move here, and an exception from the host leaves before the call's own operation has begun.
    m.boundary();
    return m;
}

// Any vector other than 9 counts as the program's, whatever the handler.
const char* owner_of(int n, Handler handler) {
    return (n == Pic::kKeyboardVector && handler == &bios_keyboard_handler) ? "bios" : "program";
}

}  // namespace

void outp(std::uint16_t port, std::uint8_t value) {
    Machine::Impl& m = enter();
    // Traced before the write, so this record precedes a "leds" record that port_write may emit.
    if (m.trace)
        m.trace->emit(m.now_ns, "out", {{"port", unsigned{port}}, {"value", unsigned{value}}});
    m.port_write(port, value);
    m.charge(kPortAccess_ns);
}

std::uint8_t inp(std::uint16_t port) {
    Machine::Impl& m = enter();
    // The read comes first because the record needs its value; the charge comes last, so the stamp
    // is still the time of the access.
    std::uint8_t value = m.port_read(port);
    if (m.trace)
        m.trace->emit(m.now_ns, "in", {{"port", unsigned{port}}, {"value", unsigned{value}}});
    m.charge(kPortAccess_ns);
    return value;
}

void disable_interrupts() {
    Machine::Impl& m = enter();
    if (m.trace) m.trace->emit(m.now_ns, "cli");
    // A key interrupt deliverable on entry has already run in enter(); later ones stay latched.
    m.pic.interrupts_enabled = false;
    m.charge(kInstruction_ns);
}

void enable_interrupts() {
    Machine::Impl& m = enter();
    if (m.trace) m.trace->emit(m.now_ns, "sti");
    m.pic.interrupts_enabled = true;
    // The boundary in enter() may have found interrupts off. Checking again delivers a held-back
    // key at once, before this call is charged, instead of at the next seam call.
    if (m.pic.irq1_deliverable()) m.deliver_irq1();
    m.charge(kInstruction_ns);
}

Handler get_vector(int n) {
    Machine::Impl& m = enter();
    // Gives null for a number outside 0 to 255. Unlike set_vector, this leaves no trace record.
    Handler handler = m.pic.vector(n);
    m.charge(kInstruction_ns);
    return handler;
}

void set_vector(int n, Handler handler) {
    Machine::Impl& m = enter();
    if (m.trace) m.trace->emit(m.now_ns, "vector", {{"n", n}, {"owner", owner_of(n, handler)}});
    m.pic.set_vector(n, handler);
    m.charge(kInstruction_ns);
}

std::uint8_t peek(std::uint16_t offset) {
    Machine::Impl& m = enter();
    std::uint8_t value = m.bios.peek(offset);
    if (m.trace) {
        m.trace->emit(m.now_ns, "bda",
                      {{"offset", unsigned{offset}}, {"value", unsigned{value}}, {"op", "read"}});
    }
    m.charge(kInstruction_ns);
    return value;
}

void poke(std::uint16_t offset, std::uint8_t value) {
    Machine::Impl& m = enter();
    if (m.trace) {
        m.trace->emit(m.now_ns, "bda",
                      {{"offset", unsigned{offset}}, {"value", unsigned{value}}, {"op", "write"}});
    }
    m.bios.poke(offset, value);
    m.charge(kInstruction_ns);
}

std::uint16_t bios_key_read(std::uint8_t fn) {
    Machine::Impl& m = enter();
    // Stamped when the program asks, not when the key arrives, which may be much later in virtual
    // time.
    if (m.trace) m.trace->emit(m.now_ns, "bios", {{"fn", "key_read"}, {"ah", unsigned{fn}}});
    m.wait_for_key(fn);
    // wait_for_key returns only once a key is waiting for the same fn, so the 0 is just a
    // fallback.
    std::uint16_t key = m.bios.take_key(fn).value_or(0);
    m.charge(kBiosService_ns);
    return key;
}

std::optional<std::uint16_t> bios_key_status(std::uint8_t fn) {
    Machine::Impl& m = enter();
    if (m.trace) m.trace->emit(m.now_ns, "bios", {{"fn", "key_status"}, {"ah", unsigned{fn}}});
    std::optional<std::uint16_t> key = m.bios.key_waiting(fn);
    // The charge is what lets a polling loop progress: each poll moves the clock towards the next
    // keyboard event.
    m.charge(kBiosService_ns);
    return key;
}

void count_passes(std::uint32_t n) {
    Machine::Impl& m = enter();
    if (m.trace) m.trace->emit(m.now_ns, "wait", {{"passes", std::int64_t{n}}});
    // Widened before multiplying, since n can fill all 32 bits. The wait is one step of the clock:
    // events falling due within it run at the next boundary.
    m.charge(std::int64_t{n} * kCountingPass_ns);
}

VideoAdapter& video(std::uint32_t pixels) {
    Machine::Impl& m = enter();
    // Charged up front, because the caller draws through the returned reference after this call
    // has ended.
    m.charge(kVideoCall_ns + std::int64_t{pixels} * kVideoPixel_ns);
    return m.video;
}

const VideoAdapter& video_state() {
    return machine().video;
}

void trace_event(std::string_view ev, std::initializer_list<Field> fields) {
    Machine::Impl& m = machine();
    if (m.trace) m.trace->emit(m.now_ns, ev, fields);
}

namespace dos {

namespace {

void trace_dos(Machine::Impl& m, const char* fn) {
    if (m.trace) m.trace->emit(m.now_ns, "dos", {{"fn", fn}});
}

// Passed both when testing for a key and when taking it, so the console calls agree on which keys
// count.
constexpr std::uint8_t kStandardRead = 0x00;

}  // namespace

Time get_time() {
    Machine::Impl& m = enter();
    trace_dos(m, "time");
    // Computed from now_ns before the charge, so the result is the time on entry to the service,
    // after the boundary.
    Time time = m.dos.time(m.now_ns);
    m.charge(kDosTimeOfDay_ns);
    return time;
}

Date get_date() {
    Machine::Impl& m = enter();
    trace_dos(m, "date");
    Date date = m.dos.date(m.now_ns);
    m.charge(kDosService_ns);
    return date;
}

std::int64_t calendar_time() {
    Machine::Impl& m = enter();
    trace_dos(m, "calendar");
    std::int64_t seconds = m.dos.calendar(m.now_ns);
    m.charge(kDosService_ns);
    return seconds;
}

bool console_status() {
    Machine::Impl& m = enter();
    trace_dos(m, "console_status");
    // The second half of an extended key counts as waiting even when the BIOS buffer is empty.
    bool waiting = m.console_scan.has_value() || m.bios.key_waiting(kStandardRead).has_value();
    m.charge(kDosService_ns);
    return waiting;
}

std::uint8_t console_read() {
    Machine::Impl& m = enter();
    trace_dos(m, "console_read");
    std::uint8_t ch = 0;
    // A key word of 4800h has character 0, so this call returns 0 and stores 48h; the next call
    // returns 48h without waiting or touching the buffer. A word of 1E61h returns 61h and stores
    // nothing.
    if (m.console_scan) {
        ch = *m.console_scan;
        m.console_scan.reset();
    } else {
        m.wait_for_key(kStandardRead);
        std::uint16_t key = m.bios.take_key(kStandardRead).value_or(0);
        ch = static_cast<std::uint8_t>(key & 0xFF);
        if (ch == 0) m.console_scan = static_cast<std::uint8_t>(key >> 8);
    }
    m.charge(kDosService_ns);
    return ch;
}

std::optional<std::string> getenv(std::string_view name) {
    Machine::Impl& m = enter();
    std::optional<std::string> value = m.dos.getenv(name);
    if (m.trace) {
        if (value) {
            m.trace->emit(m.now_ns, "dos", {{"fn", "getenv"}, {"name", name}, {"value", *value}});
        } else {
            // Null keeps an unset variable distinct from one set to an empty string.
            m.trace->emit(m.now_ns, "dos", {{"fn", "getenv"}, {"name", name}, {"value", Null{}}});
        }
    }
    m.charge(kDosService_ns);
    return value;
}

bool file_exists(std::string_view path) {
    Machine::Impl& m = enter();
    bool result = m.dos.file_exists(path);
    if (m.trace) {
        m.trace->emit(m.now_ns, "dos", {{"fn", "file_exists"}, {"path", path}, {"result", result}});
    }
    m.charge(kDosService_ns);
    return result;
}

std::string current_directory() {
    Machine::Impl& m = enter();
    std::string cwd = m.dos.current_directory();
    if (m.trace) m.trace->emit(m.now_ns, "dos", {{"fn", "cwd"}, {"value", cwd}});
    m.charge(kDosService_ns);
    return cwd;
}

std::vector<std::string> find_files(std::string_view pattern) {
    Machine::Impl& m = enter();
    // No trace record is written here, nor by host_path, but both are charged as a DOS service.
    std::vector<std::string> files = m.dos.find_files(pattern);
    m.charge(kDosService_ns);
    return files;
}

std::string host_path(std::string_view dos_path) {
    Machine::Impl& m = enter();
    std::string path = m.dos.host_path(dos_path);
    m.charge(kDosService_ns);
    return path;
}

std::optional<Memory> allocate(std::uint32_t bytes) {
    Machine::Impl& m = enter();
    std::optional<Memory> block = m.dos.allocate(bytes);
    // A refusal is recorded with ok false and costs the same as a success; the caller gets an
    // empty optional.
    if (m.trace) {
        m.trace->emit(m.now_ns, "dos",
                      {{"fn", "alloc"}, {"bytes", std::int64_t{bytes}}, {"ok", block.has_value()}});
    }
    m.charge(kDosService_ns);
    return block;
}

void free(Memory& block) {
    Machine::Impl& m = enter();
    trace_dos(m, "free");
    m.dos.free(block);
    m.charge(kDosService_ns);
}

void exit(int code) {
    Machine::Impl& m = enter();
    if (m.trace) m.trace->emit(m.now_ns, "exit", {{"code", code}});
    // Unwinds through the program's frames to whoever catches ProgramExit. The final boundary has
    // already run, and nothing is charged.
    throw ProgramExit{code};
}

}  // namespace dos
}  // namespace pc
