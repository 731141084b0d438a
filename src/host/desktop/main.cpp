// jox: the program on the virtual PC, shown on the desktop.
//
// main() is the list of steps: our settings from the environment and the settings files
// (messages on standard error), the signal handlers, SDL, the desktop (the terminal with raw
// input and its alternate screen; the display, SDL video or on native Wayland our own
// connection, with none the adapter is of kind none and the program says so itself; our X
// connection, which saves the lights as found),
// one jox per display, the layout and words, the lock keeper (a note left by a crashed run
// is put back first, then the lights and locks as found saved), sound, then the machine
// and the program. Every way out goes back up the same steps: the window, the lights and
// the lock keys (on the normal end they follow the program's restored flag byte, after a
// signal they are as found), the terminal's modes and normal screen (then the lines
// standard error got on the way); a signal then ends jox as it would have.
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
#include "host/desktop/keyboard/lock_keeper.h"
#include "host/desktop/settings.h"
#include "host/desktop/settings_file.h"
#include "host/desktop/signals.h"
#include "host/desktop/terminal/tty.h"
#include "host/desktop/wayland/wayland.h"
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

// Whether a display can be had: SDL's video driver for the display in use
// (video_choice.h: X, XWayland, the Linux console's kernel mode setting), or on native
// Wayland our own connection (`wayland`), where SDL makes no window: its Wayland windows load
// the GL stack (some 50 MB more). Probing for a display that is not there prints errors of
// its own, so nothing is probed then. SDL_VIDEODRIVER still wins.
bool display_reachable(int tty_fd, desktop::VideoChoice choice,
                       std::unique_ptr<desktop::WaylandDisplay>& wayland) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver == nullptr) {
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
        driver = desktop::sdl_driver_name(desktop::pick_video_driver(choice, env));
        if (driver == nullptr) return false;
        if (std::strcmp(driver, "wayland") != 0) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    }
    if (std::strcmp(driver, "wayland") == 0) {
        wayland = desktop::WaylandDisplay::connect();
        return wayland != nullptr;
    }
    // On X the window surface is shared memory as it is (15 MB in all); a GL-backed one
    // would cost a hundred megabytes more.
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (hint != nullptr && std::strcmp(hint, "x11") == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* current = SDL_GetCurrentVideoDriver();
    if (current == nullptr || std::strcmp(current, "dummy") == 0 ||
        std::strcmp(current, "offscreen") == 0 || std::strcmp(current, "evdev") == 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

// What names this display's note and lock file, however DISPLAY spells it.
std::string display_name(const char* driver) {
    auto text = [](const char* v) {
        return v != nullptr ? std::string_view(v) : std::string_view();
    };
    desktop::DisplayNames names;
    names.wayland_display = text(std::getenv("WAYLAND_DISPLAY"));
    names.x_display = text(std::getenv("DISPLAY"));
    names.runtime_dir = text(std::getenv("XDG_RUNTIME_DIR"));
    names.driver = text(driver);
    return desktop::display_identity(names);
}

// What jox holds of the desktop for the run: the terminal, whether a display is reachable,
// our own X connection where SDL uses X, our own Wayland connection on native Wayland, the
// desktop's start-up token, and the locks that keep this display jox's alone. Let go in the
// reverse order: the terminal's modes and normal screen, the Wayland and X connections, the
// locks.
struct Desktop {
    std::vector<std::unique_ptr<desktop::InstanceLock>> locks;
    std::unique_ptr<desktop::X11> x11;
    std::unique_ptr<desktop::WaylandDisplay> wayland;
    std::unique_ptr<desktop::Tty> tty;
    int tty_fd = -1;
    bool display = false;
    std::string startup_id;
};

Desktop open_desktop(const desktop::Settings& settings) {
    Desktop desk;
    desk.tty = desktop::Tty::open();
    desk.tty_fd = desk.tty != nullptr ? desk.tty->input_fd() : -1;
    desk.display = display_reachable(desk.tty_fd, settings.video, desk.wayland);
    if (desk.display && desk.wayland == nullptr &&
        std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
        desk.x11 = desktop::X11::open();
    }
    // The desktop's start-up tokens are ours alone: no program we start may reuse them.
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) desk.startup_id = id;
    ::unsetenv("DESKTOP_STARTUP_ID");
    if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
        token != nullptr && desk.wayland != nullptr) {
        desk.wayland->set_activation_token(token);
    }
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    return desk;
}

// The video driver in use: SDL's, or "wayland" for our own windows.
const char* video_driver(const Desktop& desk) {
    return desk.wayland != nullptr ? "wayland" : SDL_GetCurrentVideoDriver();
}

// One jox per display (instance_lock.h). False when another jox runs on this display; a
// lock that cannot be taken is said in one line and the run goes on.
bool claim_display(Desktop& desk) {
    if (!desk.display) return true;
    desktop::X11* x11 = desk.x11.get();
    const int tty_fd = desk.tty_fd;
    auto& locks = desk.locks;
    bool tied = false;
    auto keep = [&](desktop::LockTaken taken) {
        if (taken.lock != nullptr) {
            locks.push_back(std::move(taken.lock));
        } else if (!taken.held_elsewhere) {
            std::fprintf(stderr, "jox: %s: a second JOX on this display is not stopped\n",
                         taken.error.c_str());
        }
        return !taken.held_elsewhere;
    };
    if (x11 != nullptr) {
        tied = true;
        if (!x11->claim_display()) return false;
    }
    const char* driver = video_driver(desk);
    const auto driver_is = [driver](const char* d) {
        return driver != nullptr && std::strcmp(driver, d) == 0;
    };
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((wayland != nullptr && *wayland != '\0') || driver_is("wayland")) {
        if (auto path = desktop::InstanceLock::wayland_lock_path(wayland != nullptr ? wayland : "",
                                                                 std::getenv("XDG_RUNTIME_DIR"))) {
            tied = true;
            if (!keep(desktop::InstanceLock::take_file(*path))) return false;
        }
    }
    if (!tied && driver_is("kmsdrm") && tty_fd >= 0) {
        tied = true;
        if (!keep(desktop::InstanceLock::take_terminal(tty_fd))) return false;
    }
    if (!tied && !keep(desktop::InstanceLock::take(display_name(driver)))) return false;
    return true;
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

// What the command line and the settings give.
struct Start {
    desktop::Settings settings;
    std::vector<std::string> args;
};

// The settings files fill in what the environment leaves unset; their words stand in for a
// command line that has none. Their messages go to standard error.
Start read_start(int argc, char** argv) {
    std::vector<std::string> messages;
    const desktop::EnvLookup env = [](const char* n) { return std::getenv(n); };
    Start start;
    start.args.assign(argv + std::min(argc, 1), argv + argc);
    std::vector<desktop::SettingsFileText> files;
    if (auto user = desktop::user_settings_path(env)) {
        files.push_back(desktop::load_settings_file(*user));
    }
    files.push_back(desktop::load_settings_file(desktop::kSystemSettingsPath));
    const desktop::FromFiles from = desktop::read_settings_files(env, files, messages);
    for (const auto& [name, value] : from.variables) ::setenv(name.c_str(), value.c_str(), 1);
    if (start.args.empty() && from.words) start.args = *from.words;
    start.settings = desktop::read_settings(env, messages);
    for (const auto& m : messages) std::fprintf(stderr, "jox: %s\n", m.c_str());
    return start;
}

// The keyboard layout, and the program's words in code page 437 (word 0, its path, comes
// with the machine) with the name kept to what the keyboard can give.
struct Words {
    layout::Tables layout;
    std::vector<std::string> words;
};

Words choose_words(const std::vector<std::string>& args, const desktop::WaylandDisplay* wayland) {
    std::vector<std::string> layout_messages;
    Words w{desktop::choose_layout(layout_messages), std::vector<std::string>(1)};
    if (const char* chosen = std::getenv("JOX_LAYOUT");
        wayland != nullptr && (chosen == nullptr || *chosen == '\0'))
        desktop::use_keymap_unshifted(w.layout, wayland->unshifted());
    for (const auto& m : layout_messages) std::fprintf(stderr, "jox: %s\n", m.c_str());
    std::vector<char32_t> name_missing;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::vector<char32_t> missing;
        w.words.push_back(layout::utf8_to_cp437(args[i], missing));
        if (i == 0) name_missing = std::move(missing);
    }
    if (program_takes_name(w.words)) {
        std::vector<std::string> warnings;
        w.words[1] = layout::keep_typable_name(w.words[1], w.layout.scan_chars, name_missing,
                                               program_default_name(), warnings);
        for (const auto& warning : warnings) std::fprintf(stderr, "jox: %s\n", warning.c_str());
    }
    return w;
}

// Where the lights' note goes: with no display, nowhere.
std::optional<desktop::LockKeeper::NotePlace> note_place(const Desktop& desk) {
    if (!desk.display) return std::nullopt;
    return desktop::LockKeeper::NotePlace{display_name(video_driver(desk)),
                                          std::getenv("XDG_RUNTIME_DIR")};
}

pc::MachineConfig machine_config(bool display, const layout::Tables& layout,
                                 std::uint8_t lock_flags, const std::string& exe) {
    pc::MachineConfig config;
    config.adapter = display ? pc::AdapterKind::vga : pc::AdapterKind::none;
    config.layout = layout.bios;
    config.start_mode = 3;
    config.enhanced_keyboard = true;
    config.lock_flags = lock_flags;
    config.start_calendar_s = local_calendar_s();
    config.environment = environment_with_fonts(exe);
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    config.host_cwd = ec ? std::filesystem::path("/").string() : cwd.string();
    return config;
}

// How the program ended, and what is said once the window and the terminal's page are gone.
struct Ending {
    int code = 0;
    int stop_signal = 0;
    std::string terminal_restore;
    std::vector<std::string> lines;
};

// The machine and the program on it, from the host's start to its finish. The keeper learns
// how it ended, for the lock keys.
Ending run_program(const Start& start, const Desktop& desk, Words words,
                   desktop::LockKeeper& keeper, const std::string& exe) {
    const pc::MachineConfig config =
        machine_config(desk.display, words.layout, keeper.lock_flags(), exe);
    std::unique_ptr<desktop::Audio> audio;
    {
        const QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            audio = desktop::Audio::open(start.settings.volume_percent, 0);
        }
    }
    desktop::HostParts parts;
    parts.settings = start.settings;
    parts.tty = desk.tty.get();
    parts.x11 = desk.x11.get();
    parts.wayland = desk.wayland.get();
    parts.lights = &keeper.lights();
    parts.audio = audio.get();
    parts.display = desk.display;
    parts.layout = &words.layout;
    parts.startup_id = desk.startup_id;
    desktop::DesktopHost host(std::move(parts));
    desktop::GraphicsMessage message;
    pc::Machine machine(config, host);
    machine.set_trace(&message.trace());
    // JOX_RECORD: the run as a jox-sim script; a file that fails is said, the run goes on.
    layout::Recording recording;
    if (!start.settings.record_file.empty()) {
        const layout::RecordStart record{start.args, words.layout.name, config.start_calendar_s,
                                         config.lock_flags, desk.display ? "vga" : "none"};
        if (const auto opened = recording.open(start.settings.record_file, record); !opened)
            std::fprintf(stderr, "jox: %s\n", opened.error().c_str());
        else
            machine.set_key_observer(&recording);
    }
    // Word 0 is the program's full path in drive C: form, as DOS gives it.
    words.words[0] = machine.to_dos_path(exe);
    host.start(machine);
    Ending ending;
    bool display_lost = false;
    try {
        ending.code = program_main(words.words, words.layout.scan_chars);
        if (ending.code == 0) keeper.ended_normally(machine.bios_lock_flags());
        ending.stop_signal = host.stop_signal();
        if (ending.stop_signal != 0) keeper.ended_by_signal();
    } catch (const desktop::NoInput&) {
        ending.code = 1;  // the program's message, the page waiting for a key, follows below
    } catch (const desktop::DisplayLost& lost) {
        // The compositor went: that is the one line, not the program's page.
        ending.code = 1;
        ending.lines.push_back("jox: " + lost.message);
        display_lost = true;
    }
    host.finish(machine);
    machine.set_trace(nullptr);
    machine.set_key_observer(nullptr);
    if (const auto finished = recording.finish(machine.now_ns()); !finished)
        std::fprintf(stderr, "jox: %s\n", finished.error().c_str());
    ending.terminal_restore = host.terminal_restore();
    // Why it ended, for whoever started it.
    if (ending.code == 1 && !display_lost) {
        std::string line = message.end_line(config.host_cwd);
        if (!line.empty()) ending.lines.push_back(std::move(line));
    }
    for (const auto& line : message.refused_font_lines()) ending.lines.push_back(line);
    return ending;
}

// The terminal's modes and normal screen back (then the lines standard error got on the
// way), and why the run ended.
void leave_terminal(const Desktop& desk, const Ending& ending) {
    if (desk.tty != nullptr) {
        desk.tty->write(ending.terminal_restore);
        desk.tty->leave_screen();
    }
    for (const auto& line : ending.lines) std::fprintf(stderr, "%s\n", line.c_str());
}

// Everything from the display on; what jox holds of the desktop is let go on return.
Ending run(const Start& start, const std::string& exe) {
    Desktop desk = open_desktop(start.settings);
    if (!claim_display(desk)) {
        std::fprintf(stderr, "jox: JOX is already running on this display\n");
        return Ending{1, 0, {}, {}};
    }
    Words words = choose_words(start.args, desk.wayland.get());
    Ending ending;
    {
        desktop::LockKeeper keeper(desk.x11.get(), desk.tty_fd, note_place(desk));
        ending = run_program(start, desk, std::move(words), keeper, exe);
    }
    leave_terminal(desk, ending);
    return ending;
}

}  // namespace

int main(int argc, char** argv) {
    // A lone --help, -h or --version is answered here: the program never starts.
    if (auto answer = desktop::own_answer(
            std::vector<std::string>(argv + std::min(argc, 1), argv + argc), JOX_VERSION)) {
        std::fputs(answer->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const Start start = read_start(argc, argv);
    desktop::install_signal_handlers();
    set_hints();
    if (SDL_Init(0) != 0) {
        std::fprintf(stderr, "jox: %s\n", SDL_GetError());
        return 1;
    }
    const Ending ending = run(start, program_path(argc > 0 ? argv[0] : nullptr));
    SDL_Quit();
    if (ending.stop_signal != 0) desktop::end_by_signal(ending.stop_signal);
    return ending.code;
}
