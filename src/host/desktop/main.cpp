// jox: the program on the virtual PC, shown on the desktop.
//
// Start-up order: our settings from the environment and the settings files (messages on
// standard error), the signal handlers, the terminal (raw input, its alternate screen), the
// display (SDL video; with none the adapter is of kind none and the program says so
// itself), our X connection (which saves the lights as found), one jox per display, the
// lock state and the lights' note (a note left by a crashed run is put back first), sound,
// then the machine and the program. Every way out puts back the lights, the lock keys (on
// the normal end they follow the program's restored flag byte, after a signal they are as
// found), the terminal's modes and normal screen (then the lines standard error got on
// the way) and the window; a signal then ends jox as it would have.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/desktop/audio.h"
#include "host/desktop/desktop_host.h"
#include "host/desktop/display_identity.h"
#include "host/desktop/graphics_message.h"
#include "host/desktop/instance_lock.h"
#include "host/desktop/keyboard/layout_choice.h"
#include "host/desktop/keyboard/light_note.h"
#include "host/desktop/keyboard/lights.h"
#include "host/desktop/settings.h"
#include "host/desktop/settings_file.h"
#include "host/desktop/signals.h"
#include "host/desktop/terminal/tty.h"
#include "host/desktop/x11/x11.h"
#include "host/layout/recording.h"
#include "host/layout/words.h"
#include "pc/machine.h"
#include "pc/printable.h"
#include "pc/trace.h"
#include "start/program.h"

extern char** environ;

namespace {

// Standard error sent to /dev/null while it lives. The sound libraries under SDL write
// their own complaints there when a machine has no sound card; no sound is no error here.
class QuietStderr {
  public:
    QuietStderr() : saved_(::dup(STDERR_FILENO)) {
        const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null_fd >= 0) ::dup2(null_fd, STDERR_FILENO);
        if (null_fd >= 0) ::close(null_fd);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_;
};

// The program's own path: DOS gives word 0 as a full path.
std::string program_path(const char* argv0) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) return exe.string();
    return argv0 != nullptr ? argv0 : "jox";
}

bool display_reachable(int tty_fd, desktop::VideoChoice choice) {
    // SDL's video driver for the display in use (video_choice.h): X, XWayland, Wayland, or
    // the Linux console's kernel mode setting. Probing for a display that is not there
    // prints errors of its own, so nothing is probed then. SDL_VIDEODRIVER still wins.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
        auto set = [](const char* name) {
            const char* v = std::getenv(name);
            return v != nullptr && *v != '\0';
        };
        const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
        desktop::DisplayEnvironment env;
        env.x11 = set("DISPLAY");
        env.wayland = set("WAYLAND_DISPLAY");
        env.current_desktop = desktops != nullptr ? desktops : "";
        env.console = desktop::Lights::console_lock_flags(tty_fd).has_value();
        const char* driver = desktop::sdl_driver_name(desktop::pick_video_driver(choice, env));
        if (driver == nullptr) return false;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    }
    // On X the window surface is shared memory as it is (15 MB in all); a GL-backed one
    // would cost a hundred megabytes more. Elsewhere SDL's window surface is GL-backed
    // only, and on Wayland the window draws into shared memory of its own (wayland.h).
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (hint != nullptr && std::strcmp(hint, "x11") == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "dummy") == 0 ||
        std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "evdev") == 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

// What names this display's note and lock file, however DISPLAY spells it.
std::string display_name() {
    auto text = [](const char* v) {
        return v != nullptr ? std::string_view(v) : std::string_view();
    };
    desktop::DisplayNames names;
    names.wayland_display = text(std::getenv("WAYLAND_DISPLAY"));
    names.x_display = text(std::getenv("DISPLAY"));
    names.runtime_dir = text(std::getenv("XDG_RUNTIME_DIR"));
    names.driver = text(SDL_GetCurrentVideoDriver());
    return desktop::display_identity(names);
}

// One jox per display (instance_lock.h). False when another jox runs on this display; a
// lock that cannot be taken is said in one line and the run goes on.
bool claim_display(desktop::X11* x11, int tty_fd,
                   std::vector<std::unique_ptr<desktop::InstanceLock>>& locks) {
    bool held = false;
    bool tied = false;
    std::string error;
    auto keep = [&](std::unique_ptr<desktop::InstanceLock> lock) {
        if (lock != nullptr) {
            locks.push_back(std::move(lock));
        } else if (!held) {
            std::fprintf(stderr, "jox: %s: a second JOX on this display is not stopped\n",
                         error.c_str());
        }
        return !held;
    };
    if (x11 != nullptr) {
        tied = true;
        if (!x11->claim_display()) return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const auto driver_is = [driver](const char* d) {
        return driver != nullptr && std::strcmp(driver, d) == 0;
    };
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((wayland != nullptr && *wayland != '\0') || driver_is("wayland")) {
        if (auto path = desktop::InstanceLock::wayland_lock_path(wayland != nullptr ? wayland : "",
                                                                 std::getenv("XDG_RUNTIME_DIR"))) {
            tied = true;
            if (!keep(desktop::InstanceLock::take_file(*path, held, error))) return false;
        }
    }
    if (!tied && driver_is("kmsdrm") && tty_fd >= 0) {
        tied = true;
        if (!keep(desktop::InstanceLock::take_terminal(tty_fd, held, error))) return false;
    }
    if (!tied && !keep(desktop::InstanceLock::take(display_name(), held, error))) return false;
    return true;
}

// The note of the lights and locks as found (light_note.h): a note left by a run that did
// not end cleanly is put back first, then this run's own is written.
std::optional<desktop::NoteFile> keep_light_note(desktop::X11* x11, int tty_fd,
                                                 std::uint8_t& lock_flags) {
    std::string error;
    auto note =
        desktop::NoteFile::place(display_name(), std::getenv("XDG_RUNTIME_DIR"), "/tmp", error);
    if (!note) {
        std::fprintf(stderr,
                     "jox: no place for a note of the keyboard lights (%s): after a crash they "
                     "cannot be repaired\n",
                     error.c_str());
        return std::nullopt;
    }
    const auto console = desktop::Lights::console_locks(tty_fd);
    if (auto left = note->read()) {
        if (console && left->console_locks) {
            desktop::Lights::put_back_console(tty_fd, *left->console_locks);
            if (auto flags = desktop::Lights::console_lock_flags(tty_fd)) lock_flags = *flags;
        } else if (x11 != nullptr) {
            if (left->x11) x11->put_indicators(*left->x11);
            x11->set_locks(left->lock_flags);
            x11->save_indicators();
            lock_flags = x11->lock_flags();
        }
        if ((console && left->console_locks) || x11 != nullptr) {
            std::fprintf(stderr, "jox: put back the lock keys and lights a previous jox left\n");
        }
    }
    desktop::LightNote mine;
    mine.lock_flags = lock_flags;
    if (console) {
        mine.console_locks = desktop::Lights::console_locks(tty_fd);
    } else if (x11 != nullptr && !x11->is_xwayland()) {
        mine.x11 = x11->found_indicators();
    }
    if (!note->write(mine)) {
        std::fprintf(stderr,
                     "jox: cannot write %s: after a crash the keyboard lights cannot be "
                     "repaired\n",
                     pc::printable_path(note->path()).c_str());
        return std::nullopt;
    }
    return note;
}

// The time of day the DOS clock starts at: the local wall clock, as a PC keeps it.
std::int64_t local_calendar_s() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<std::int64_t>(now) + local.tm_gmtoff;
}

std::vector<std::string> environment_with_fonts(const std::string& exe) {
    std::vector<std::string> env;
    bool has_jox = false;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (std::strncmp(*e, "JOX=", 4) == 0) has_jox = true;
        env.emplace_back(*e);
    }
    if (!has_jox) {
        const std::string dir = std::filesystem::path(exe).parent_path().string();
        auto exists = [](const std::string& p) {
            std::error_code ec;
            return std::filesystem::is_regular_file(p, ec);
        };
        if (auto fonts = desktop::default_font_dir(dir, JOX_INSTALLED_FONT_DIR, exists)) {
            env.push_back("JOX=" + *fonts);
        }
    }
    return env;
}

void set_hints() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_ALLOW_ALT_TAB_WHILE_GRABBED, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "JOX");
}

}  // namespace

int main(int argc, char** argv) {
    // A lone --help, -h or --version is answered here: the program never starts.
    if (auto answer = desktop::own_answer(
            std::vector<std::string>(argv + std::min(argc, 1), argv + argc), JOX_VERSION)) {
        std::fputs(answer->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::vector<std::string> messages;
    const desktop::EnvLookup env = [](const char* n) { return std::getenv(n); };
    // The settings files fill in what the environment leaves unset; their words stand in
    // for a command line that has none.
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    {
        std::vector<desktop::SettingsFileText> files;
        if (auto user = desktop::user_settings_path(env)) {
            files.push_back(desktop::load_settings_file(*user));
        }
        files.push_back(desktop::load_settings_file(desktop::kSystemSettingsPath));
        const desktop::FromFiles from = desktop::read_settings_files(env, files, messages);
        for (const auto& [name, value] : from.variables) ::setenv(name.c_str(), value.c_str(), 1);
        if (args.empty() && from.words) args = *from.words;
    }
    const desktop::Settings settings = desktop::read_settings(env, messages);
    for (const auto& m : messages) std::fprintf(stderr, "jox: %s\n", m.c_str());

    desktop::install_signal_handlers();
    set_hints();
    if (SDL_Init(0) != 0) {
        std::fprintf(stderr, "jox: %s\n", SDL_GetError());
        return 1;
    }
    std::unique_ptr<desktop::Tty> tty = desktop::Tty::open();
    const int tty_fd = tty != nullptr ? tty->input_fd() : -1;
    const bool display = display_reachable(tty_fd, settings.video);

    // Our own X connection, where SDL uses X.
    std::unique_ptr<desktop::X11> x11;
    if (display && std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
        x11 = desktop::X11::open();
    }
    // The desktop's start-up token is ours alone: no program we start may reuse it.
    // (SDL's Wayland driver takes XDG_ACTIVATION_TOKEN itself when the window shows.)
    std::string startup_id;
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) startup_id = id;
    ::unsetenv("DESKTOP_STARTUP_ID");

    std::vector<std::unique_ptr<desktop::InstanceLock>> locks;
    if (display && !claim_display(x11.get(), tty_fd, locks)) {
        std::fprintf(stderr, "jox: JOX is already running on this display\n");
        x11.reset();
        SDL_Quit();
        return 1;
    }

    // The keyboard layout, and the words in code page 437 with the name kept to what the
    // keyboard can give.
    std::vector<std::string> layout_messages;
    layout::Tables layout = desktop::choose_layout(layout_messages);
    if (const char* chosen = std::getenv("JOX_LAYOUT");
        display && (chosen == nullptr || *chosen == '\0'))
        desktop::use_sdl_unshifted(layout);
    for (const auto& m : layout_messages) std::fprintf(stderr, "jox: %s\n", m.c_str());
    std::vector<std::string> words(1);
    std::vector<char32_t> name_missing;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::vector<char32_t> missing;
        words.push_back(layout::utf8_to_cp437(args[i], missing));
        if (i == 0) name_missing = std::move(missing);
    }
    if (program_takes_name(words)) {
        std::vector<std::string> warnings;
        words[1] = layout::keep_typable_name(words[1], layout.scan_chars, name_missing,
                                             program_default_name(), warnings);
        for (const auto& w : warnings) std::fprintf(stderr, "jox: %s\n", w.c_str());
    }

    pc::MachineConfig config;
    config.adapter = display ? pc::AdapterKind::vga : pc::AdapterKind::none;
    config.layout = layout.bios;
    config.start_mode = 3;
    config.enhanced_keyboard = true;
    if (auto flags = desktop::Lights::console_lock_flags(tty_fd)) {
        config.lock_flags = *flags;
    } else if (x11 != nullptr) {
        config.lock_flags = x11->lock_flags();
    }
    std::optional<desktop::NoteFile> note;
    if (display) note = keep_light_note(x11.get(), tty_fd, config.lock_flags);
    const auto console_locks = desktop::Lights::console_locks(tty_fd);
    config.start_calendar_s = local_calendar_s();
    const std::string exe = program_path(argc > 0 ? argv[0] : nullptr);
    config.environment = environment_with_fonts(exe);
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    config.host_cwd = ec ? std::filesystem::path("/").string() : cwd.string();

    int code = 0;
    bool normal_end = false;
    int stop_signal = 0;
    {
        std::unique_ptr<desktop::Audio> audio;
        {
            const QuietStderr quiet;
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
                audio = desktop::Audio::open(settings.volume_percent, 0);
            }
        }
        desktop::Lights lights(x11.get(), tty_fd);
        desktop::HostParts parts;
        parts.settings = settings;
        parts.tty = tty.get();
        parts.x11 = x11.get();
        parts.lights = &lights;
        parts.audio = audio.get();
        parts.display = display;
        parts.layout = &layout;
        parts.startup_id = startup_id;
        desktop::DesktopHost host(std::move(parts));
        desktop::GraphicsMessage message;
        pc::Machine machine(config, host);
        machine.set_trace(&message.trace());
        // JOX_RECORD: the run as a jox-sim script; a file that fails is said, the run goes on.
        layout::Recording recording;
        if (!settings.record_file.empty()) {
            const layout::RecordStart start{args, layout.name, config.start_calendar_s,
                                            config.lock_flags, display ? "vga" : "none"};
            if (const auto opened = recording.open(settings.record_file, start); !opened)
                std::fprintf(stderr, "jox: %s\n", opened.error().c_str());
            else
                machine.set_key_observer(&recording);
        }
        // Word 0 is the program's full path in drive C: form, as DOS gives it.
        words[0] = machine.to_dos_path(exe);
        host.start(machine);
        try {
            code = program_main(words, layout.scan_chars);
            normal_end = code == 0;
            stop_signal = host.stop_signal();
        } catch (const desktop::NoInput&) {
            code = 1;  // the program's message, the page waiting for a key, follows below
        }
        host.finish(machine);
        machine.set_trace(nullptr);
        machine.set_key_observer(nullptr);
        if (const auto finished = recording.finish(machine.now_ns()); !finished)
            std::fprintf(stderr, "jox: %s\n", finished.error().c_str());
        lights.restore();
        if (normal_end && x11 != nullptr) x11->set_locks(machine.bios_lock_flags());
        // A signal puts the lock state back as found, as the next start would after a crash.
        if (stop_signal != 0) {
            if (console_locks) {
                desktop::Lights::put_back_console(tty_fd, *console_locks);
            } else if (x11 != nullptr) {
                x11->set_locks(config.lock_flags);
            }
        }
        if (tty != nullptr) {
            tty->write(host.terminal_restore());
            tty->leave_screen();
        }
        // Why it ended, for whoever started it: the window and the terminal's page are gone.
        if (code == 1) {
            const std::string line = message.end_line(config.host_cwd);
            if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
        }
        for (const auto& line : message.refused_font_lines()) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    if (tty != nullptr) tty->restore();
    x11.reset();
    if (note) note->remove();
    locks.clear();
    SDL_Quit();
    if (stop_signal != 0) desktop::end_by_signal(stop_signal);
    return code;
}
