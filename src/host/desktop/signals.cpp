#include "host/desktop/signals.h"

#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace desktop {

volatile std::sig_atomic_t g_stop_signal = 0;

namespace {

// Read by the crash handler: plain data, written before it is armed.
struct CrashState {
    volatile std::sig_atomic_t terminal_armed = 0;
    int terminal_fd = -1;
    int terminal_out_fd = -1;
    termios terminal_modes{};
    volatile std::sig_atomic_t kept_fd = -1;
    int kept_to_fd = -1;
    volatile std::sig_atomic_t console_fd = -1;
    struct Device {
        int fd;
        std::uint8_t saved;
    };
    std::array<Device, 16> devices{};
    volatile std::sig_atomic_t device_count = 0;
};
CrashState g_crash;

// The terminal's attributes, cursor and screen as a shell expects them.
constexpr char kTerminalReset[] = "\x1b[0m\x1b[?1049l\x1b[0 q\x1b[?25h\r\n";

void write_device_leds(int fd, std::uint8_t pattern) {
    constexpr int kLeds[3] = {LED_SCROLLL, LED_NUML, LED_CAPSL};
    input_event ev[4]{};
    for (int i = 0; i < 3; ++i) {
        ev[i].type = EV_LED;
        ev[i].code = static_cast<std::uint16_t>(kLeds[i]);
        ev[i].value = (pattern >> i) & 1;
    }
    ev[3].type = EV_SYN;
    ev[3].code = SYN_REPORT;
    [[maybe_unused]] const ssize_t n = ::write(fd, ev, sizeof ev);
}

bool is_fault(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP ||
           sig == SIGSYS || sig == SIGABRT;
}

// Only async-signal-safe calls from here on.
void on_crash(int sig) {
    if (g_crash.terminal_armed != 0) {
        tcsetattr(g_crash.terminal_fd, TCSANOW, &g_crash.terminal_modes);
        [[maybe_unused]] const ssize_t n =
            ::write(g_crash.terminal_out_fd, kTerminalReset, sizeof kTerminalReset - 1);
    }
    if (g_crash.kept_fd >= 0) replay_messages(g_crash.kept_fd, g_crash.kept_to_fd);
    if (g_crash.console_fd >= 0) ioctl(g_crash.console_fd, KDSETLED, 0xFFUL);
    for (int i = 0; i < g_crash.device_count; ++i) {
        write_device_leds(g_crash.devices[static_cast<std::size_t>(i)].fd,
                          g_crash.devices[static_cast<std::size_t>(i)].saved);
    }
    end_by_signal(sig);
}

void on_signal(int sig, siginfo_t* info, void*) {
    // A fault is a crash when the kernel raised it (si_code above 0) or jox did itself; the
    // same signal sent by another process is a request to stop.
    const bool crash =
        is_fault(sig) && info != nullptr && (info->si_code > 0 || info->si_pid == ::getpid());
    if (crash) {
        on_crash(sig);
        return;  // a fault raised again by the same instruction, now with the default action
    }
    g_stop_signal = sig;
}

}  // namespace

void install_signal_handlers() {
    // A stack of its own, so that a stack overflow still reaches the handler.
    static std::array<char, 65536> alt_stack;
    stack_t ss{};
    ss.ss_sp = alt_stack.data();
    ss.ss_size = alt_stack.size();
    sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset(&sa.sa_mask);
    for (int sig : {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                    SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS}) {
        struct sigaction old {};
        // A signal ignored when jox was started (nohup, a service) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &sa, nullptr);
}

void crash_restores_terminal(int in_fd, int out_fd, const termios& modes) {
    g_crash.terminal_armed = 0;
    g_crash.terminal_fd = in_fd;
    g_crash.terminal_out_fd = out_fd;
    g_crash.terminal_modes = modes;
    g_crash.terminal_armed = 1;
}

void crash_forgets_terminal() {
    g_crash.terminal_armed = 0;
}

void crash_replays_messages(int kept_fd, int to_fd) {
    g_crash.kept_fd = -1;
    g_crash.kept_to_fd = to_fd;
    g_crash.kept_fd = kept_fd;
}

void crash_forgets_messages() {
    g_crash.kept_fd = -1;
}

void replay_messages(int kept_fd, int to_fd) {
    char buf[1024];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(kept_fd, buf, sizeof buf, at);
        if (n <= 0) return;
        const char* p = buf;
        ssize_t left = n;
        while (left > 0) {
            const ssize_t w = ::write(to_fd, p, static_cast<std::size_t>(left));
            if (w <= 0) return;
            p += w;
            left -= w;
        }
        at += n;
    }
}

void crash_restores_console_lights(int fd) {
    g_crash.console_fd = fd;
}

void crash_restores_device_lights(int fd, std::uint8_t saved_pattern) {
    const int n = g_crash.device_count;
    if (n >= static_cast<int>(g_crash.devices.size())) return;
    g_crash.devices[static_cast<std::size_t>(n)] = {fd, saved_pattern};
    g_crash.device_count = n + 1;
}

void crash_forgets_lights() {
    g_crash.console_fd = -1;
    g_crash.device_count = 0;
}

void end_by_signal(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
}

}  // namespace desktop
