// jox-sim as a command: exit statuses, messages, and whole runs of the program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class JoxSim : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ =
            fs::path(JOX_BUILD_DIR) / "test-output" / (std::string("headless_cli_") + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file(const std::string& name) const { return (dir_ / name).string(); }

    // Runs jox-sim with `args` from the build tree (where the fonts are), with JOX unset.
    // `shell` runs first in the same shell (limits); `stdout_path` replaces the captured
    // standard output.
    Outcome jox_sim(const std::vector<std::string>& args, const std::string& stdin_text = "",
                    const std::string& shell = "", const std::string& stdout_path = "") {
        std::ofstream(dir_ / "stdin") << stdin_text;
        std::string command = "cd " + shell_quote(JOX_BUILD_DIR) + " && " + shell +
                              (shell.empty() ? "" : " && ") + "env -u JOX ./jox-sim";
        for (const std::string& a : args) command += " " + shell_quote(a);
        command += " <" + shell_quote(file("stdin")) + " >" +
                   shell_quote(stdout_path.empty() ? file("stdout") : stdout_path) + " 2>" +
                   shell_quote(file("stderr"));
        Outcome o;
        const int raw = std::system(command.c_str());
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.out = read_all(dir_ / "stdout");
        o.err = read_all(dir_ / "stderr");
        return o;
    }

    fs::path dir_;
};

TEST_F(JoxSim, HelpListsTheOptions) {
    const Outcome o = jox_sim({"--help"});
    EXPECT_EQ(o.status, 0);
    for (const char* option : {"--script", "--until", "--adapter", "--start-mode", "--enhanced",
                               "--lock-flags", "--date", "--clock", "--memory-kb", "--program-path",
                               "--trace", "--trace-only", "--screen", "--shot", "--wav"})
        EXPECT_NE(o.out.find(option), std::string::npos) << option;
}

TEST_F(JoxSim, UsageErrorsExitWith2AndNameTheFault) {
    std::ofstream(file("bad.txt")) << "0 key A\n100 key A B\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--frob"}, "unknown option \"--frob\""},
        {{"--until", "soon"}, "--until"},
        {{"--adapter", "hercules", "--start-mode", "18"}, "no mode 18"},
        {{"--trace-only", "out,nothing"}, "unknown trace kind \"nothing\""},
        {{"--screen", "x.jpg"}, "--screen"},
        {{"--script", file("bad.txt")}, "line 2: unexpected \"B\""},
        {{"--script", file("none.txt")}, "cannot read the script"},
        {{"--script", "-"}, "line 1: unknown action"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args.back());
        const Outcome o = jox_sim(args, "0 jump\n");
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
        EXPECT_EQ(o.err.rfind("jox-sim: ", 0), 0u) << o.err;
    }
}

// A script from standard input is copied to a temporary file to be read again during the
// run; where no copy can be made, that is said before anything runs.
TEST_F(JoxSim, ScriptFromStandardInputNeedsItsCopy) {
    const std::string script = "0 key A\n100 key B\n";
    const Outcome fine = jox_sim({"--script", "-", "--until", "1000", "--screen", file("a.txt")},
                                 script, "export TMPDIR=" + shell_quote(dir_.string()));
    EXPECT_EQ(fine.status, 124) << fine.err;
    EXPECT_EQ(fine.err, "");
    EXPECT_TRUE(fs::exists(file("a.txt")));
    // stdin, stdout, stderr and a.txt: the copy is not left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4);

    const Outcome o = jox_sim({"--script", "-", "--screen", file("b.txt")}, script,
                              "export TMPDIR=" + shell_quote(file("none")));
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(
        o.err.rfind(
            "jox-sim: cannot copy the script - to a temporary file in " + file("none") + ": ", 0),
        0u)
        << o.err;
    EXPECT_FALSE(fs::exists(file("b.txt")));
}

// An output that cannot take what is written, whenever that happens, is one line on standard
// error and status 2, whatever the program's own ending was.
TEST_F(JoxSim, LostOutputIsOneLineAndStatus2) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    for (const char* name : {"full.png", "full.txt", "full.jsonl", "full.wav"})
        fs::create_symlink("/dev/full", dir_ / name);
    struct Case {
        std::vector<std::string> args;
        std::string named;
        std::string shell = {};
        std::string stdout_path = {};
    };
    const std::vector<Case> cases = {
        {{"--trace", file("full.jsonl")}, file("full.jsonl")},
        {{"--trace", "-"}, "standard output", "", "/dev/full"},
        {{"--screen", file("full.png")}, file("full.png")},
        {{"--screen", file("full.txt")}, file("full.txt")},
        {{"--shot", "1000:" + file("full.png")}, file("full.png")},
        {{"--shot", "1000:" + file("full.txt")}, file("full.txt")},
        {{"--wav", file("full.wav")}, file("full.wav")},
        // A file that stops taking more in the middle of the run (a disk filling up).
        {{"--trace", file("grows.jsonl")}, file("grows.jsonl"), "trap '' XFSZ && ulimit -f 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = c.args;
        for (const char* a : {"--until", "3000"}) args.emplace_back(a);
        const Outcome ended = jox_sim(args, "", c.shell, c.stdout_path);
        EXPECT_EQ(ended.status, 2) << ended.err;
        EXPECT_NE(ended.err.find(c.named), std::string::npos) << ended.err;
        EXPECT_EQ(ended.err.rfind("jox-sim: ", 0), 0u) << ended.err;
        EXPECT_EQ(std::count(ended.err.begin(), ended.err.end(), '\n'), 1) << ended.err;
        // The same when the program ends with its own code (the help pages, then 0).
        args.insert(args.end(), {"--script", "-", "?"});
        const Outcome exited =
            jox_sim(args, "3000 key Space\n4000 key Space\n", c.shell, c.stdout_path);
        EXPECT_EQ(exited.status, 2) << exited.err;
        EXPECT_EQ(std::count(exited.err.begin(), exited.err.end(), '\n'), 1) << exited.err;
    }
    const Outcome help = jox_sim({"--help"}, "", "", "/dev/full");
    EXPECT_EQ(help.status, 2);
    EXPECT_EQ(help.err, "jox-sim: cannot write the help to standard output\n");
}

// The help pages wait for a key each: two keys end the program, one leaves it waiting.
TEST_F(JoxSim, HelpPagesEndAfterTwoKeys) {
    std::ofstream(file("two.txt")) << "4000 key Space\n8000 key Space\n";
    std::ofstream(file("one.txt")) << "4000 key Space\n";
    const std::string shot1 = file("page1.txt"), shot2 = file("page2.txt");
    Outcome o = jox_sim({"--script", file("two.txt"), "--until", "20000", "--shot", "3900:" + shot1,
                         "--shot", "7900:" + shot2, "--trace", file("trace.jsonl"), "--", "?"});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string page1 = read_all(shot1), page2 = read_all(shot2);
    EXPECT_FALSE(page1.empty());
    EXPECT_FALSE(page2.empty());
    EXPECT_NE(page1, page2);
    EXPECT_NE(page1.find(" JOX! version 2.2"), std::string::npos) << page1;
    EXPECT_NE(page2.find(" Hit any key to continue...."), std::string::npos) << page2;
    const std::string trace = read_all(file("trace.jsonl"));
    EXPECT_NE(trace.find("{\"t\":"), std::string::npos);
    EXPECT_NE(trace.find("\"ev\":\"exit\",\"code\":0"), std::string::npos);

    o = jox_sim({"--script", file("one.txt"), "--until", "20000", "?"});
    EXPECT_EQ(o.status, 124) << o.err;
}

}  // namespace

namespace {

// Word 0 from --program-path: a host path reaches the program in drive C: form, so its
// directory (up to the last backslash) is where the fonts are looked for; a path with a
// drive letter is passed on as it stands.
TEST_F(JoxSim, ProgramPathReachesTheProgramAsADriveCPath) {
    const fs::path fonts = dir_ / "Fonts";
    fs::create_directories(fonts);
    fs::copy_file(fs::path(JOX_BUILD_DIR) / "ROMAN.FON", fonts / "ROMAN.FON");
    const std::string host_dir = fonts.string();
    std::string dos_dir = "C:" + host_dir;
    for (char& c : dos_dir)
        if (c == '/') c = '\\';

    struct Case {
        std::string program_path;
        std::string pattern;
    };
    const std::vector<Case> cases = {
        {host_dir + "/JOX.EXE", dos_dir + "\\*.FON"},
        {"D:\\GAMES\\JOX.EXE", "D:\\GAMES\\*.FON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program_path);
        // Run from the test's own directory with no JOX and an empty PATH, so that neither
        // the current directory nor a list finds ROMAN.FON first.
        const std::string command =
            "cd " + shell_quote(dir_.string()) +
            " && env -u JOX PATH= " + shell_quote((fs::path(JOX_BUILD_DIR) / "jox-sim").string()) +
            " --program-path " + shell_quote(c.program_path) + " --until 2100 --trace " +
            shell_quote(file("trace.jsonl")) + " --trace-only register >/dev/null 2>&1";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 124);
        const std::string trace = read_all(file("trace.jsonl"));
        std::string expected = "\"pattern\":\"";
        for (char ch : c.pattern) {
            if (ch == '\\') expected += '\\';
            expected += ch;
        }
        EXPECT_NE(trace.find(expected + "\""), std::string::npos) << trace;
    }
}

}  // namespace
