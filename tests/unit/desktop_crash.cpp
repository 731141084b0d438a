// One jox per display, the note of the lights kept for a crash, and the signals that end jox.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/desktop/display_identity.h"
#include "host/desktop/instance_lock.h"
#include "host/desktop/keyboard/light_note.h"
#include "host/desktop/signals.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own, removed at the end.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp overwrites the six X characters with the name it chose, so this has to be a
        // writable array and not a pointer to a literal.
        char name[] = "/tmp/jox-test-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempDir() {
        // With an error code remove_all reports a failed removal there instead of throwing, and an
        // exception leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The lock path is the socket's path with .jox-lock added. An empty display name stands for
// wayland-0, and an absolute one is used without looking at the runtime folder. A bare name needs
// an absolute runtime folder; without one there is no place for a lock.
TEST(DesktopInstanceLock, TheWaylandLockLiesBesideTheCompositorsSocket) {
    struct Case {
        const char* wayland;
        const char* runtime;
        const char* want;  // null: no place
    };
    const Case cases[] = {
        {"wayland-1", "/run/user/1000", "/run/user/1000/wayland-1.jox-lock"},
        {"", "/run/user/1000", "/run/user/1000/wayland-0.jox-lock"},
        {"/srv/sock/w", nullptr, "/srv/sock/w.jox-lock"},
        {"/srv/sock/w", "/run/user/1000", "/srv/sock/w.jox-lock"},
        {"wayland-1", nullptr, nullptr},
        {"wayland-1", "relative", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = desktop::InstanceLock::wayland_lock_path(c.wayland, c.runtime);
        if (c.want == nullptr) {
            EXPECT_FALSE(got) << c.wayland;
        } else {
            // A missing path becomes the word none, so the test reports a plain mismatch and does
            // not stop on an empty result.
            EXPECT_EQ(got.value_or("none"), c.want) << c.wayland;
        }
    }
}

// Taking a lock has three outcomes, and callers have to tell them apart: a lock, held_elsewhere
// when another holder has it, or neither, when the place itself cannot be used.
TEST(DesktopInstanceLock, AFileOrTerminalIsHeldOnceAndAMissingPlaceIsSaid) {
    TempDir dir;
    const std::string path = (dir.path / "w.jox-lock").string();
    // This result must stay alive while the second attempt is made, because the lock lasts as long
    // as its object. The second attempt is refused although it comes from the same process.
    auto first = desktop::InstanceLock::take_file(path);
    ASSERT_NE(first.lock, nullptr) << first.error;
    EXPECT_FALSE(first.held_elsewhere);
    const auto again = desktop::InstanceLock::take_file(path);
    EXPECT_EQ(again.lock, nullptr);
    EXPECT_TRUE(again.held_elsewhere);

    // The folder "no" was not created, so the lock file cannot be opened. That must not look like
    // a second jox, and the error has to name the path.
    const std::string nowhere = (dir.path / "no" / "w.jox-lock").string();
    const auto missing = desktop::InstanceLock::take_file(nowhere);
    EXPECT_EQ(missing.lock, nullptr);
    EXPECT_FALSE(missing.held_elsewhere);
    EXPECT_NE(missing.error.find(nowhere), std::string::npos) << missing.error;

    // A terminal: the device is opened anew, so our own open descriptor does not hold it.
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    auto tty = desktop::InstanceLock::take_terminal(slave);
    EXPECT_NE(tty.lock, nullptr) << tty.error;
    const auto second = desktop::InstanceLock::take_terminal(slave);
    EXPECT_EQ(second.lock, nullptr);
    EXPECT_TRUE(second.held_elsewhere);
    // Dropping the lock object frees the terminal, so the next attempt gets it again.
    tty.lock.reset();
    EXPECT_NE(desktop::InstanceLock::take_terminal(slave).lock, nullptr);
    const auto no_terminal = desktop::InstanceLock::take_terminal(-1);
    EXPECT_EQ(no_terminal.lock, nullptr);
    EXPECT_FALSE(no_terminal.held_elsewhere);
    ::close(master);
    ::close(slave);
}

// A note with its optional parts filled and mostly different numbers, so that a field lost or
// swapped between format and parse changes the result.
desktop::LightNote sample_note() {
    desktop::LightNote note;
    note.lock_flags = 0x60;
    std::array<desktop::IndicatorNote, 3> x{};
    x[0].present = true;  // Scroll Lock: no map that drives it
    // This entry is written as "x11 1 1 1 80 0 0 2 10 10 100 0": the index of the light, then its
    // ten fields in hex, with true as 1 and 0x0100 as 100. The test below looks for exactly this
    // line.
    x[1] = {true, true, 0x80, 0, 0, 0x02, 0x10, 0x10, 0x0100, 0};
    x[2] = {true, false, 0x80, 0, 0, 0x02, 0x02, 0x02, 0, 0};
    note.x11 = x;
    note.console_locks = 2;
    return note;
}

TEST(DesktopLightNote, ReadsBackWhatItWroteAndNothingElse) {
    const desktop::LightNote note = sample_note();
    EXPECT_EQ(desktop::LightNote::parse(note.format()), note);
    // The smallest note: only the lock flags are set, and the parts left out must still be absent
    // after reading back.
    desktop::LightNote plain;
    plain.lock_flags = 0x20;
    EXPECT_EQ(desktop::LightNote::parse(plain.format()), plain);
    EXPECT_FALSE(note.x11->at(0).automatic());
    EXPECT_TRUE(note.x11->at(1).automatic());

    const std::string good = note.format();
    // Gives the good text with one line taken out. The line has to match the written text to the
    // letter, since erase throws when find has found nothing.
    auto without = [&](const std::string& line) {
        std::string s = good;
        s.erase(s.find(line), line.size());
        return s;
    };
    // A note is taken whole or not at all. Cutting 4 characters removes the closing "end" line,
    // and substr(12) skips "jox lights 1" so that the header can carry a 2. The locks value 100 is
    // hex for 256, more than a byte holds, and light 3 lies outside the indexes 0 to 2.
    const std::string bad[] = {
        "",
        good.substr(0, good.size() - 4),  // cut before its end
        "jox lights 2" + good.substr(12),
        without("locks 60\n"),
        without("x11 1 1 1 80 0 0 2 10 10 100 0\n"),
        "jox lights 1\nlocks 100\nend\n",
        "jox lights 1\nlocks zz\nend\n",
        "jox lights 1\nlocks 20 1\nend\n",
        "jox lights 1\nlocks 20\nx11 3 1 0 0 0 0 0 0 0 0 0\nend\n",
        "jox lights 1\nlocks 20\nx11 0 2 0 0 0 0 0 0 0 0 0\nend\n",
        "jox lights 1\nlocks 20\nsomething\nend\n",
    };
    ASSERT_NE(good.find("x11 1 1 1 80 0 0 2 10 10 100 0\n"), std::string::npos) << good;
    for (const auto& text : bad) EXPECT_FALSE(desktop::LightNote::parse(text)) << text;
}

// The display name becomes part of the file name, with the colon of :5 turned into an underscore.
// Without a runtime folder the note goes into a folder below the temporary one that carries the
// effective user id, so users do not share it.
TEST(DesktopLightNote, KeptInTheRuntimeFolderElseInAFolderOfOurOwn) {
    TempDir runtime;
    TempDir tmp;
    auto in_runtime = desktop::NoteFile::place(":5", runtime.path.c_str(), tmp.path);
    ASSERT_TRUE(in_runtime) << in_runtime.error();
    EXPECT_EQ(in_runtime->path(), (runtime.path / "jox-_5.lights").string());

    const fs::path own = tmp.path / ("jox-" + std::to_string(::geteuid()));
    auto in_tmp = desktop::NoteFile::place(":5", nullptr, tmp.path);
    ASSERT_TRUE(in_tmp) << in_tmp.error();
    EXPECT_EQ(in_tmp->path(), (own / "jox-_5.lights").string());
    struct stat st {};
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    // The mask strips the file type bits from st_mode, leaving the permissions: the owner may do
    // everything, others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Placing a note only settles where it lies. There is nothing to read before the first write,
    // nor after remove.
    EXPECT_FALSE(in_tmp->read());
    ASSERT_TRUE(in_tmp->write(sample_note()));
    EXPECT_EQ(in_tmp->read(), sample_note());
    in_tmp->remove();
    EXPECT_FALSE(in_tmp->read());

    // A folder others may write to, or a link in its place, is refused.
    ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
    // The folder was accepted a moment ago with mode 0700, so its state is checked at each call
    // and not just when it is created.
    const auto open_to_others = desktop::NoteFile::place(":5", nullptr, tmp.path);
    EXPECT_FALSE(open_to_others);
    EXPECT_NE(open_to_others.error().find(own.string()), std::string::npos)
        << open_to_others.error();
    fs::remove_all(own);
    // The link leads to a folder that mkdtemp made for this user alone, so the refusal must come
    // from the link and not from where it points.
    fs::create_symlink(runtime.path, own);
    EXPECT_FALSE(desktop::NoteFile::place(":5", nullptr, tmp.path));
}

// Each group spells one display: all of it names one note and one lock file, and no two
// groups share a name.
TEST(DesktopDisplayIdentity, EverySpellingOfADisplayNamesOneNote) {
    const auto names = [](std::string_view wayland, std::string_view x, std::string_view runtime,
                          std::string_view driver) {
        desktop::DisplayNames n;
        n.wayland_display = wayland;
        n.x_display = x;
        n.runtime_dir = runtime;
        n.driver = driver;
        return n;
    };
    const auto x = [&](std::string_view display) { return names("", display, "", "x11"); };
    const auto wayland = [&](std::string_view socket, std::string_view runtime) {
        return names(socket, "", runtime, "wayland");
    };
    // For X the screen number after the dot, leading zeros, the case of the host and a tcp/ prefix
    // make no difference, and unix means no host. For Wayland a bare socket name is joined to the
    // runtime folder, an absolute path ignores that folder, and a doubled slash counts as one.
    const std::vector<std::vector<desktop::DisplayNames>> groups = {
        {x(":234"), x(":234.0"), x(":234.1"), x("unix:234"), x("unix:234.0"), x("unix/:234"),
         x(":0234")},
        {x(":23")},
        {x("tower:234"), x("TOWER:234.0"), x("tcp/tower:234")},
        {x("localhost:10.0"), x("localhost:10")},
        {wayland("wayland-1", "/run/user/7"), wayland("/run/user/7/wayland-1", "/elsewhere"),
         wayland("/run/user/7//wayland-1", ""),
         // WAYLAND_DISPLAY wins over DISPLAY, whichever driver draws (XWayland).
         names("wayland-1", ":0", "/run/user/7", "x11")},
        {wayland("", "/run/user/7"), wayland("wayland-0", "/run/user/7")},
        {names("", "", "", "kmsdrm")},
        // Not a display number: taken as it stands, never mixed up with ":234".
        {x(":234x")},
    };
    TempDir runtime;
    std::vector<std::string> seen;
    // The first spelling of a group sets the note path and lock name that the others must match.
    // Its path is then compared with those of the groups before it.
    for (const auto& group : groups) {
        const std::string identity = desktop::display_identity(group.front());
        const auto first = desktop::NoteFile::place(identity, runtime.path.c_str(), "/tmp");
        ASSERT_TRUE(first) << first.error();
        const std::string lock = desktop::InstanceLock::file_name(identity);
        for (const auto& spelling : group) {
            const std::string other = desktop::display_identity(spelling);
            SCOPED_TRACE(std::string(spelling.x_display) + " " +
                         std::string(spelling.wayland_display));
            const auto note = desktop::NoteFile::place(other, runtime.path.c_str(), "/tmp");
            ASSERT_TRUE(note) << note.error();
            EXPECT_EQ(note->path(), first->path());
            EXPECT_EQ(desktop::InstanceLock::file_name(other), lock);
        }
        EXPECT_EQ(std::find(seen.begin(), seen.end(), first->path()), seen.end()) << first->path();
        seen.push_back(first->path());
    }
    EXPECT_EQ(desktop::display_identity(x(":234.0")), "x11-234");
    EXPECT_EQ(desktop::display_identity(x("TOWER:234.0")), "x11-tower-234");
}

// A child that crashes on purpose leaves no core file.
void no_core() {
    // Both the soft and the hard limit are zero, so the child can write no core file when it is
    // killed.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

// The way a child process ended: the signal, or 0.
int end_signal(pid_t pid) {
    int status = 0;
    // A child that leaves through _exit yields 0 and a failed wait yields -1. Neither equals a
    // signal number, so the callers' comparison fails in both cases.
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Each signal gets a child of its own, because the process has to die of it. The handler only
// records the number; end_by_signal then ends the process so that the parent sees the same signal.
TEST(DesktopSignals, AStopIsNotedAndEndsAsTheSignalWould) {
    for (int sig : {SIGTERM, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, SIGHUP}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The handlers are installed after the fork, so the test program keeps its own. The
            // child leaves by _exit, which skips the exit handlers and unwritten output it copied
            // from the parent.
            desktop::install_signal_handlers();
            ::kill(::getpid(), sig);
            // Sent by ourselves, but not a fault: only noted.
            if (desktop::g_stop_signal != sig) ::_exit(3);
            desktop::end_by_signal(sig);
            ::_exit(4);
        }
        EXPECT_EQ(end_signal(pid), sig) << strsignal(sig);
    }
}

TEST(DesktopSignals, ACrashPutsTheTerminalBackAndEndsAsTheSignalWould) {
    struct Case {
        int sig;
        void (*crash)();
    };
    const Case cases[] = {
        {SIGABRT, [] { std::abort(); }},
        {SIGSEGV, [] { ::raise(SIGSEGV); }},
        {SIGFPE, [] { ::raise(SIGFPE); }},
    };
    for (const auto& c : cases) {
        int master = -1;
        int slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios found{};
        ASSERT_EQ(tcgetattr(slave, &found), 0);
        // Echo must be on at the start, or finding it on after the crash would prove nothing.
        ASSERT_NE(found.c_lflag & ECHO, 0u);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            no_core();
            desktop::install_signal_handlers();
            // Terminal settings belong to the device and not to the process. Without a restore by
            // the crash handler, the parent would still find echo and line mode off after the
            // child's death.
            termios raw = found;
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            tcsetattr(slave, TCSANOW, &raw);
            desktop::crash_restores_terminal(slave, slave, found);
            // A line standard error got while jox drew on the alternate screen.
            const int kept = memfd_create("kept", 0);
            constexpr char kLine[] = "jox: kept for after\n";
            // The length leaves out the closing NUL of the literal. Exit code 5 marks a failed
            // preparation, which the parent sees as 0 and not as the expected signal.
            if (kept < 0 || ::write(kept, kLine, sizeof kLine - 1) < 0) ::_exit(5);
            desktop::crash_replays_messages(kept, slave);
            c.crash();
            ::_exit(4);
        }
        EXPECT_EQ(end_signal(pid), c.sig) << strsignal(c.sig);
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_NE(after.c_lflag & ECHO, 0u) << strsignal(c.sig);
        EXPECT_NE(after.c_lflag & ICANON, 0u) << strsignal(c.sig);
        // The normal screen first, then the kept line on it.
        std::string shown;
        char buf[256];
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        // The parent still holds the slave side open, so a blocking read would wait forever once
        // the output is used up. Non-blocking, it returns -1 and the loop ends.
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) {
            shown.append(buf, static_cast<std::size_t>(n));
        }
        // This sequence leaves the alternate screen. The search for the kept line starts from
        // here, because text written earlier would vanish together with that screen.
        const auto left = shown.find("\x1b[?1049l");
        ASSERT_NE(left, std::string::npos) << strsignal(c.sig);
        EXPECT_NE(shown.find("jox: kept for after", left), std::string::npos) << shown;
        ::close(master);
        ::close(slave);
    }
}

}  // namespace
