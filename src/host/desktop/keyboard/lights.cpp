/*
 * Drives the Scroll, Num and Caps Lock lights over one route that the constructor picks once: the
 * text console, the X server or the evdev devices it could open. set and restore both switch on
 * that route. changed_ records that there is something to undo, and last_ holds the pattern now
 * shown. The crash handling in signals.h is told of the console or the devices on the way in, and
 * told to forget them before the descriptors close.
 */
#include "host/desktop/keyboard/lights.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/desktop/signals.h"
#include "host/desktop/x11/x11.h"

namespace desktop {

namespace {

// The ioctl fails on anything but a console, so its success is the answer and the value read is
// dropped.
bool is_console(int fd) {
    char leds = 0;
    return fd >= 0 && ioctl(fd, KDGETLED, &leds) == 0;
}

// Light pattern bits (Scroll 1, Num 2, Caps 4) are the console's LED_SCR, LED_NUM, LED_CAP.
constexpr int kEvdevLeds[3] = {LED_SCROLLL, LED_NUML, LED_CAPSL};

bool test_bit(const unsigned char* bits, int n) {
    return (bits[n / 8] >> (n % 8)) & 1;
}

// Pattern 5 sends Scroll 1, Num 0, Caps 1. The SYN_REPORT at the end closes the three changes into
// one report.
void write_leds(int fd, std::uint8_t pattern) {
    input_event ev[4]{};
    for (int i = 0; i < 3; ++i) {
        ev[i].type = EV_LED;
        ev[i].code = static_cast<std::uint16_t>(kEvdevLeds[i]);
        ev[i].value = (pattern >> i) & 1;
    }
    ev[3].type = EV_SYN;
    ev[3].code = SYN_REPORT;
    [[maybe_unused]] const ssize_t n = ::write(fd, ev, sizeof ev);
}

}  // namespace

// KDGKBLED reads the lock state, not the lights, which may have been set apart from it. Flags 6
// (Num and Caps) give 0x60.
std::optional<std::uint8_t> Lights::console_lock_flags(int tty_fd) {
    char flags = 0;
    if (tty_fd < 0 || ioctl(tty_fd, KDGKBLED, &flags) != 0) return std::nullopt;
    std::uint8_t bios = 0;
    if ((flags & LED_SCR) != 0) bios |= 0x10;
    if ((flags & LED_NUM) != 0) bios |= 0x20;
    if ((flags & LED_CAP) != 0) bios |= 0x40;
    return bios;
}

std::optional<std::uint8_t> Lights::console_locks(int tty_fd) {
    char flags = 0;
    if (tty_fd < 0 || ioctl(tty_fd, KDGKBLED, &flags) != 0) return std::nullopt;
    return static_cast<std::uint8_t>(flags & 7);
}

void Lights::put_back_console(int tty_fd, std::uint8_t locks) {
    ioctl(tty_fd, KDSKBLED, static_cast<unsigned long>(locks & 7));
    // Given back to the console, the lights follow the lock flags set just before.
    ioctl(tty_fd, KDSETLED, 0xFFUL);
}

Lights::Lights(X11* x11, int tty_fd) : x11_(x11) {
    if (is_console(tty_fd)) {
        route_ = Route::console;
        console_fd_ = tty_fd;
        crash_restores_console_lights(tty_fd);
        return;
    }
    if (x11 != nullptr && !x11->is_xwayland()) {
        route_ = Route::x11;
        return;
    }
    DIR* dir = opendir("/dev/input");
    if (dir == nullptr) return;
    while (dirent* e = readdir(dir)) {
        if (std::strncmp(e->d_name, "event", 5) != 0) continue;
        const std::string path = std::string("/dev/input/") + e->d_name;
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // One bit per light, rounded up to bytes: LED_MAX is 15, so (15 + 8) / 8 = 2 bytes for
        // bits 0 to 15.
        unsigned char caps[(LED_MAX + 8) / 8]{};
        unsigned char state[(LED_MAX + 8) / 8]{};
        // A device without a Caps Lock light is not taken for a keyboard and is closed again.
        if (ioctl(fd, EVIOCGBIT(EV_LED, sizeof caps), caps) < 0 || !test_bit(caps, LED_CAPSL) ||
            ioctl(fd, EVIOCGLED(sizeof state), state) < 0) {
            ::close(fd);
            continue;
        }
        std::uint8_t saved = 0;
        for (int i = 0; i < 3; ++i) {
            if (test_bit(state, kEvdevLeds[i])) saved = static_cast<std::uint8_t>(saved | (1 << i));
        }
        devices_.push_back({fd, saved});
        crash_restores_device_lights(fd, saved);
    }
    closedir(dir);
    if (!devices_.empty()) route_ = Route::evdev;
}

// The order matters: restore still needs the open descriptors, and the crash handling must drop
// them before they close, as a closed number can be given to another file.
Lights::~Lights() {
    restore();
    crash_forgets_lights();
    for (const auto& d : devices_) ::close(d.fd);
}

void Lights::set(std::uint8_t pattern) {
    pattern &= 7;
    if (last_ == pattern) return;
    last_ = pattern;
    switch (route_) {
        case Route::none:
            // Returning here leaves changed_ false, so restore has nothing to do.
            return;
        case Route::console:
            ioctl(console_fd_, KDSETLED, static_cast<unsigned long>(pattern));
            break;
        case Route::x11:
            x11_->set_lights(pattern);
            break;
        case Route::evdev:
            for (const auto& d : devices_) write_leds(d.fd, pattern);
            break;
    }
    changed_ = true;
}

void Lights::restore() {
    if (!changed_) return;
    changed_ = false;
    // Without this, a later set() with the same pattern would be taken as already shown and
    // skipped.
    last_.reset();
    switch (route_) {
        case Route::none:
            break;
        case Route::console:
            ioctl(console_fd_, KDSETLED, 0xFFUL);
            break;
        case Route::x11:
            x11_->restore_lights();
            break;
        case Route::evdev:
            for (const auto& d : devices_) write_leds(d.fd, d.saved);
            break;
    }
}

}  // namespace desktop
