// KWin's rule for JOX's windows: merged into the user's rules file (its text), and the file
// written anew only when the rule is missing, kept as it was otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "host/desktop/kwin_rule.h"

namespace {

using desktop::KwinRuleState;

// The exact text of the group that the merge is expected to append. Most expected files below end
// with it and are compared byte for byte, so changing the order, spelling or line ends of these
// keys in the merge breaks those cases. It also serves as input where the rule is already present.
const std::string kOurs =
    "[jox-ignore-global-shortcuts]\n"
    "Description=JOX: ignore global shortcuts\n"
    "disableglobalshortcuts=true\n"
    "disableglobalshortcutsrule=2\n"
    "wmclass=jox\n"
    "wmclassmatch=1\n";

// A rule of the user's with a UUID as its group name. It stands in both the input and the expected
// output of one case, so any reordering or reformatting of a foreign group by the merge would show
// up.
const std::string kKonsole =
    "[3f0c7ab2-1d0e-4e6b-9a55-0c5e1e2d6b11]\n"
    "Description=Konsole above\n"
    "above=true\n"
    "aboverule=2\n"
    "wmclass=konsole\n"
    "wmclassmatch=1\n";

// Works on text alone: each row goes through merge_kwin_rule without touching a file. What the
// file functions add on top, such as modes and links, is tested with the fixture further down.
TEST(DesktopKwinRule, TheRuleIsMergedIntoTheUsersRules) {
    // The new count comes from the list and not from the old count: a file with rules=r1,r2 and no
    // count gets count=3. An escaped comma does not split a name, so "a\,b" is one rule and the
    // count becomes 2. In the CRLF case the old rules and count lines go, the new pair stands
    // directly below [General] with plain newlines, and "foo = bar" keeps its CRLF. The row with
    // the NUL gives its length, 19, because a string built from the bare literal would end at that
    // byte.
    const struct Case {
        const char* what;
        std::optional<std::string> file;
        KwinRuleState state;
        std::string text;  // added: the new file
    } cases[] = {
        {"no file", std::nullopt, KwinRuleState::added,
         "[General]\ncount=1\nrules=jox-ignore-global-shortcuts\n\n" + kOurs},
        {"an empty file", "", KwinRuleState::added,
         "[General]\ncount=1\nrules=jox-ignore-global-shortcuts\n\n" + kOurs},
        {"another rule: kept as it is, listed before ours",
         "[$Version]\nupdate_info=kwinrules.upd:replace-placement-string-to-enum\n\n"
         "[General]\ncount=1\nrules=3f0c7ab2-1d0e-4e6b-9a55-0c5e1e2d6b11\n\n" +
             kKonsole,
         KwinRuleState::added,
         "[$Version]\nupdate_info=kwinrules.upd:replace-placement-string-to-enum\n\n"
         "[General]\ncount=2\n"
         "rules=3f0c7ab2-1d0e-4e6b-9a55-0c5e1e2d6b11,jox-ignore-global-shortcuts\n\n" +
             kKonsole + "\n" + kOurs},
        {"an older file's numbered rules (no list): listed by number",
         "[1]\nwmclass=a\nwmclassmatch=1\n\n[2]\nwmclass=b\nwmclassmatch=1\n\n"
         "[General]\ncount=2\n",
         KwinRuleState::added,
         "[1]\nwmclass=a\nwmclassmatch=1\n\n[2]\nwmclass=b\nwmclassmatch=1\n\n"
         "[General]\ncount=3\nrules=1,2,jox-ignore-global-shortcuts\n\n" +
             kOurs},
        {"[General] with other keys, comments, CRLF, no last newline: only the lists change",
         "# mine\r\n[General]\r\nfoo = bar\r\nrules = a\r\ncount=1\r\n[a]\r\nwmclass=x",
         KwinRuleState::added,
         "# mine\r\n[General]\r\ncount=2\nrules=a,jox-ignore-global-shortcuts\nfoo = bar\r\n"
         "[a]\r\nwmclass=x\n\n" +
             kOurs},
        {"keys before any group and a nested group are no rules",
         "top=1\n[General][Sub]\nrules=x\n[General]\nrules=a\\,b\n", KwinRuleState::added,
         "top=1\n[General][Sub]\nrules=x\n[General]\ncount=2\n"
         "rules=a\\,b,jox-ignore-global-shortcuts\n\n" +
             kOurs},
        {"a rule for another class, or jox's only in part, does not count",
         "[General]\nrules=r1,r2\n[r1]\nwmclass=joxfoo\nwmclassmatch=1\n"
         "disableglobalshortcutsrule=2\n[r2]\nwmclass=jox\nwmclassmatch=2\n"
         "disableglobalshortcutsrule=2\n",
         KwinRuleState::added,
         "[General]\ncount=3\nrules=r1,r2,jox-ignore-global-shortcuts\n[r1]\nwmclass=joxfoo\n"
         "wmclassmatch=1\ndisableglobalshortcutsrule=2\n[r2]\nwmclass=jox\nwmclassmatch=2\n"
         "disableglobalshortcutsrule=2\n\n" +
             kOurs},
        {"our group left over but no longer listed: written anew and listed",
         "[jox-ignore-global-shortcuts]\ndisableglobalshortcutsrule=1\n\n[General]\nrules=a\n"
         "[a]\nwmclass=x\n",
         KwinRuleState::added,
         "[General]\ncount=2\nrules=a,jox-ignore-global-shortcuts\n[a]\nwmclass=x\n\n" + kOurs},
        {"listed but the group is gone: the group only",
         "[General]\ncount=1\nrules=jox-ignore-global-shortcuts\n", KwinRuleState::added,
         "[General]\ncount=1\nrules=jox-ignore-global-shortcuts\n\n" + kOurs},
        {"ours is there", "[General]\ncount=1\nrules=jox-ignore-global-shortcuts\n\n" + kOurs,
         KwinRuleState::there, ""},
        {"ours changed by the user to not force (their choice)",
         "[General]\ncount=2\nrules=a,jox-ignore-global-shortcuts\n[a]\nwmclass=x\n"
         "[jox-ignore-global-shortcuts]\ndisableglobalshortcutsrule=1\nwmclass=jox\n",
         KwinRuleState::there, ""},
        {"ours disabled by the user",
         "[General]\nrules=jox-ignore-global-shortcuts\n\n" + kOurs + "Enabled=false\n",
         KwinRuleState::there, ""},
        {"a rule the user wrote for jox, forced",
         "[General]\ncount=1\nrules=jox\n\n[jox]\nDescription=JOX\ndisableglobalshortcuts=true\n"
         "disableglobalshortcutsrule=2\nwmclass=jox\nwmclassmatch=1\n",
         KwinRuleState::there, ""},
        {"the user's rule for jox set to not ignore them, in an older file",
         "[General]\ncount=1\n\n[1]\ndisableglobalshortcuts=false\n"
         "disableglobalshortcutsrule=2\nwmclass=jox\\sjox\nwmclasscomplete=true\n"
         "wmclassmatch=1\n",
         KwinRuleState::there, ""},
        {"a line that is no group, key or comment", "[General]\nrules=a\njust words\n",
         KwinRuleState::left_alone, ""},
        {"an unclosed group", "[General\nrules=a\n", KwinRuleState::left_alone, ""},
        {"a locked [General]", "[General][$i]\nrules=a\n", KwinRuleState::left_alone, ""},
        {"a locked list", "[General]\nrules[$i]=a\n", KwinRuleState::left_alone, ""},
        {"a locked file", "[$i]\n[General]\nrules=a\n", KwinRuleState::left_alone, ""},
        {"a list that ends in a lone backslash", "[General]\nrules=a\\\n",
         KwinRuleState::left_alone, ""},
        {"a NUL byte", std::string("[General]\nrules=a\0\n", 19), KwinRuleState::left_alone, ""},
        {"an absurd count", "[General]\ncount=2000000000\n", KwinRuleState::left_alone, ""},
    };
    // An ASSERT that fails leaves the whole test, so the rows after it are not run; the EXPECT
    // checks let the loop go on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A missing file (nullopt) and an empty one ("") are separate inputs, though both give the
        // same new file. The view points into the row's own string, which outlives the call, and
        // carries its length, so a NUL inside the text reaches the merge.
        const desktop::KwinRuleMerge m = desktop::merge_kwin_rule(
            c.file ? std::optional<std::string_view>(*c.file) : std::nullopt);
        // The state comes first because the checks below depend on it. The reason is printed on
        // failure, which tells why a file expected to be merged was refused.
        ASSERT_EQ(m.state, c.state) << m.why;
        // For "there" and "left_alone" the expected text is empty, so a caller has to look at the
        // state before it writes the text: writing it regardless would empty the user's file.
        EXPECT_EQ(m.text, c.text);
        // The reason is filled exactly when the file is left alone. The other two states must
        // leave it empty.
        EXPECT_EQ(m.why.empty(), c.state != KwinRuleState::left_alone) << m.why;
        // Feeds the result back in. If the merge did not recognise its own output, each further
        // run would add the group and the list entry again.
        if (c.state == KwinRuleState::added) {
            // Once added, it is there.
            EXPECT_EQ(desktop::merge_kwin_rule(m.text).state, KwinRuleState::there);
        }
    }
}

// Covers the two questions that come before any file is touched: whether the desktop is KDE, and
// where its rules file lies.
TEST(DesktopKwinRule, OnlyOnKdeAndInTheUsersKwinSettings) {
    // The value is a list split at colons, and one whole entry has to be KDE in capitals.
    // "ubuntu:KDE" counts, while "X-KDE-ish" merely contains the letters and "kde" differs in
    // case. The temporary map lives until the loop ends, so the bound references stay valid.
    for (const auto& [desktops, kde] : std::map<std::string, bool>{{"KDE", true},
                                                                   {"ubuntu:KDE", true},
                                                                   {"KDE:X-Extra", true},
                                                                   {"GNOME", false},
                                                                   {"X-KDE-ish", false},
                                                                   {"kde", false},
                                                                   {"", false},
                                                                   {"XFCE", false}}) {
        EXPECT_EQ(desktop::lists_kde(desktops), kde) << desktops;
    }
    using Vars = std::map<std::string, std::string>;
    // XDG_CONFIG_HOME is used when it is an absolute path. A relative "cfg" or an empty value is
    // passed over in favour of .config below HOME. With HOME empty or unset as well there is no
    // path at all, rather than one starting at the root folder.
    const struct {
        Vars env;
        std::optional<std::string> path;
    } cases[] = {
        {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/a"}}, "/cfg/kwinrulesrc"},
        {{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/a"}}, "/home/a/.config/kwinrulesrc"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/a"}}, "/home/a/.config/kwinrulesrc"},
        {{{"HOME", ""}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The lookup behaves like getenv: null for an unset variable and "" for one set to
        // nothing. The pointer leads into the row's map, which outlives the call.
        EXPECT_EQ(desktop::kwin_rules_path([&](const char* n) -> const char* {
                      auto it = c.env.find(n);
                      return it == c.env.end() ? nullptr : it->second.c_str();
                  }),
                  c.path);
    }
}

// Gives each test an empty folder of its own, so that modes, links and leftover files can be
// checked on a real file system without going near the user's settings.
class DesktopKwinRuleFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number keeps test programs running at the same time out of each other's
        // folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("jox-kwin-rule-test-" + std::to_string(::getpid()));
        // Process numbers are reused, so a run that was killed may have left a folder of this
        // name. Its files would upset the entry counts below.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    // Runs after a failed ASSERT too. Links inside are removed as links, without following them.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A file that cannot be opened reads as an empty string, so a comparison with some expected
    // text fails instead of throwing.
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The stream is a temporary that is destroyed at the end of the statement. The text is
    // therefore flushed and the file closed before the code under test opens it. Existing content
    // is replaced.
    static void write(const std::filesystem::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    // The folder's entries: no temporary file is left behind.
    std::size_t entries(const std::filesystem::path& folder) const {
        std::size_t n = 0;
        // The iterator leaves out "." and ".." but does list hidden names and links, so a
        // temporary file with a leading dot would be counted. It does not go into subfolders.
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
        return n;
    }

    std::filesystem::path dir_;
};

TEST_F(DesktopKwinRuleFile, AMissingRuleIsWrittenBesideTheOthersModeAndLinksKept) {
    // No file, and no folder yet.
    const auto fresh = dir_ / "config" / "kwinrulesrc";
    // SetUp made dir_ but not config/, so the call has to create the parent folder before it can
    // write the file.
    auto m = desktop::add_kwin_rule(fresh.string());
    ASSERT_EQ(m.state, KwinRuleState::added) << m.why;
    // The expected content comes from the merge itself, whose text the first test pins down. Here
    // it matters that these bytes reach the disk unchanged.
    EXPECT_EQ(read(fresh), desktop::merge_kwin_rule(std::nullopt).text);
    EXPECT_EQ(entries(fresh.parent_path()), 1u);
    // Once there, nothing is written: the same file, untouched.
    struct stat before {};
    ASSERT_EQ(::stat(fresh.c_str(), &before), 0);
    EXPECT_EQ(desktop::add_kwin_rule(fresh.string()).state, KwinRuleState::there);
    struct stat after {};
    ASSERT_EQ(::stat(fresh.c_str(), &after), 0);
    // A file put in place by a rename would have another inode number. The same number shows that
    // no new file took the old one's place.
    EXPECT_EQ(before.st_ino, after.st_ino);

    // Another rule, a mode of the user's: the rule joins it, the mode stays.
    const auto rules = dir_ / "kwinrulesrc";
    const std::string others = "[General]\ncount=1\nrules=a\n\n[a]\nwmclass=konsole\n";
    write(rules, others);
    // Under the common umask 022 a newly created file would get 0644, so 0640 can survive a
    // rewrite there only if the old mode is carried over.
    ASSERT_EQ(::chmod(rules.c_str(), 0640), 0);
    m = desktop::add_kwin_rule(rules.string());
    ASSERT_EQ(m.state, KwinRuleState::added) << m.why;
    EXPECT_EQ(read(rules), desktop::merge_kwin_rule(others).text);
    struct stat st {};
    ASSERT_EQ(::stat(rules.c_str(), &st), 0);
    // The mask drops the file type bits that stat returns in the same field and keeps the
    // permissions with the setuid, setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir_), 2u);  // config/ and kwinrulesrc

    // A link to a file kept elsewhere: the link stays, the file it leads to gets the rule.
    const auto kept = dir_ / "dotfiles";
    std::filesystem::create_directories(kept);
    write(kept / "kwinrulesrc", others);
    const auto link = dir_ / "config" / "linked";
    // The link and its target lie in different folders, so the write must end up in dotfiles/ and
    // not beside the link.
    std::filesystem::create_symlink(kept / "kwinrulesrc", link);
    ASSERT_EQ(desktop::add_kwin_rule(link.string()).state, KwinRuleState::added);
    // is_symlink looks at the link itself. Renaming a new file over this path would have turned
    // the link into a plain file and left the one in dotfiles/ without the rule.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read(kept / "kwinrulesrc"), desktop::merge_kwin_rule(others).text);
    EXPECT_EQ(entries(kept), 1u);
}

// Sets up five obstacles first and then runs them through one loop, so the checks after the loop
// can show that none of the calls changed or added anything.
TEST_F(DesktopKwinRuleFile, AFileThatIsNotOursToReadIsLeftAlone) {
    const auto folder = dir_ / "kwinrulesrc";  // a folder where the file should be
    std::filesystem::create_directories(folder);
    // The parent is a plain file, so the path cannot be opened, yet this is not the "no file yet"
    // case in which a new one is written.
    const auto under_a_file = dir_ / "plain" / "kwinrulesrc";
    write(dir_ / "plain", "not a folder\n");
    const auto unparsed = dir_ / "unparsed";
    const std::string odd = "[General]\nrules=a\nthis is no key\n";
    write(unparsed, odd);
    // Opening a link without a target reports "no such file", just as a missing file does. Taking
    // the two for the same would create the target somewhere the user may not expect.
    const auto dangling = dir_ / "dangling";
    std::filesystem::create_symlink(dir_ / "nowhere", dangling);
    const auto big = dir_ / "big";
    // One byte over the limit, and all of it a comment, so size is the one reason to refuse it.
    write(big, std::string(desktop::kMaxKwinRulesFile + 1, '#'));
    const std::map<std::filesystem::path, std::string> cases = {
        {folder, "is not a regular file"},
        {under_a_file, "cannot be read"},
        {unparsed, "line 3 is no group, key or comment"},
        {dangling, "leads nowhere"},
        {big, "larger than 1 MiB"},
    };
    for (const auto& [path, said] : cases) {
        SCOPED_TRACE(path.string());
        const auto m = desktop::add_kwin_rule(path.string());
        EXPECT_EQ(m.state, KwinRuleState::left_alone);
        // The message must carry the path as well as the reason, because the reason alone would
        // not tell the user which file to look at.
        EXPECT_NE(m.why.find(path.string()), std::string::npos) << m.why;
        EXPECT_NE(m.why.find(said), std::string::npos) << m.why;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(read(unparsed), odd);
    // exists follows links, but this asks for the target by its own name, so it would notice a
    // file created through the dangling link.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere"));
    // The five are kwinrulesrc, plain, unparsed, dangling and big. The dangling link counts as an
    // entry although it leads nowhere.
    EXPECT_EQ(entries(dir_), 5u);  // nothing left beside them
}

}  // namespace
