// The real keyboard lights, where the system lets us drive them.
//
// In order of preference: the Linux text console jox runs on (KDSETLED; a value above 7
// gives the lights back to the console), the X server's indicators (not under XWayland,
// whose indicators light nothing), input devices we may write to (EV_LED on
// /dev/input/event*, their light state saved and put back). Anywhere else the lights are
// left alone, silently.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace desktop {

class X11;

class Lights {
  public:
    // `x11` may be null; it must outlive the Lights.
    Lights(X11* x11, int tty_fd);
    ~Lights();
    Lights(const Lights&) = delete;
    Lights& operator=(const Lights&) = delete;

    // Light pattern: bit 0 Scroll Lock, bit 1 Num Lock, bit 2 Caps Lock.
    void set(std::uint8_t pattern);
    // The lights as they were before the first set().
    void restore();

    // The lock state of a Linux text console as BIOS flag bits, if `tty_fd` is one.
    static std::optional<std::uint8_t> console_lock_flags(int tty_fd);
    // A text console's lock state as its own bits (KDGKBLED), and that state put back with
    // the lights given back to the console.
    static std::optional<std::uint8_t> console_locks(int tty_fd);
    static void put_back_console(int tty_fd, std::uint8_t locks);

    bool drives_console() const { return route_ == Route::console; }
    bool drives_x11() const { return route_ == Route::x11; }

  private:
    enum class Route { none, console, x11, evdev };
    Route route_ = Route::none;
    X11* x11_ = nullptr;
    int console_fd_ = -1;
    struct Device {
        int fd;
        std::uint8_t saved;  // bit 0 Scroll, 1 Num, 2 Caps
    };
    std::vector<Device> devices_;
    bool changed_ = false;
    std::optional<std::uint8_t> last_;
};

}  // namespace desktop
