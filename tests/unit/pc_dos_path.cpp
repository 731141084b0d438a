// Drive C: paths, environment lists, wildcards and the file services on a small tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/dos_path.h"
#include "pc/seam.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// Checks the translation between host paths and the C: paths a DOS program sees. The first tests
// work on tables of strings: host path to DOS path, environment lists and wildcard matching, plus
// very long and odd input. The PcDosFiles tests then build a small real tree, because finding a
// name without regard to case depends on what is on disk. The last one goes through the pc::dos
// services on a TestMachine whose current directory lies in that tree.
struct PathCase {
    const char* host;
    const char* cwd;
    const char* dos;
};

// A relative path is joined to cwd, and an empty one means cwd itself. Repeated and trailing
// slashes vanish, ".." at the root stays at the root, and a cwd without a leading slash is taken
// from the root. Bytes above 0x7F pass through unchanged.
TEST(PcDosPath, HostPathsShownOnDriveC) {
    const PathCase cases[] = {
        {"/home/ann", "/", "C:\\home\\ann"},
        {"/", "/home/ann", "C:\\"},
        {"", "/home/ann", "C:\\home\\ann"},
        {"fonts", "/home/ann", "C:\\home\\ann\\fonts"},
        {"./fonts/", "/home/ann", "C:\\home\\ann\\fonts"},
        {"../bob", "/home/ann", "C:\\home\\bob"},
        {"/../../x", "/", "C:\\x"},
        {"//usr///share//", "/", "C:\\usr\\share"},
        {"a", "", "C:\\a"},
        {"a", "relative/cwd", "C:\\relative\\cwd\\a"},
        {"/dir with space/\xC9t\xE9", "/", "C:\\dir with space\\\xC9t\xE9"},
        {"/a\\b", "/", "C:\\a\\b"},  // a host name holding a backslash shows as two
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(pc::to_dos_path(c.host, c.cwd), c.dos) << c.host << " in " << c.cwd;
    }
}

TEST(PcDosPath, LongAndOddPathsNeverCrash) {
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "/d" + std::to_string(i);
    std::string dos = pc::to_dos_path(deep, "/");
    // Each slash becomes one backslash, so just the two characters of "C:" are added.
    EXPECT_EQ(dos.size(), deep.size() + 2);
    EXPECT_EQ(pc::to_host_path(dos, "/"), deep);

    std::string junk;
    // Starts at 1 because a zero byte makes to_host_path refuse the path, as the next check but
    // one shows.
    for (int i = 1; i < 256; ++i) junk += static_cast<char>(i);
    EXPECT_TRUE(pc::to_host_path(junk, "/").has_value());
    // The explicit length keeps the zero byte and the b after it; built from the literal alone,
    // the string would end at "C:\a".
    EXPECT_FALSE(pc::to_host_path(std::string("C:\\a\0b", 6), "/").has_value());
    std::string dots(5000, '.');
    EXPECT_TRUE(pc::to_host_path(dots, "/").has_value());
    EXPECT_EQ(pc::to_dos_path(std::string(10000, '/'), "/"), "C:\\");
    // A search in a directory that does not exist gives an empty list.
    EXPECT_TRUE(pc::find_matching_files(junk + "\\*", "/").empty());
    EXPECT_TRUE(pc::find_matching_files(std::string(5000, '*'), "/nonexistent").empty());
}

struct ListCase {
    const char* name;
    const char* value;
    const char* shown;
};

// PATH and JOX are treated as lists: split at colons, empty items dropped, each item shown on C:
// and joined with semicolons. Other names keep their value as it is, and the name is compared with
// case, so "Path" is left alone.
TEST(PcDosPath, EnvironmentListsJoinedWithSemicolons) {
    const ListCase cases[] = {
        {"PATH", "/usr/bin:/bin", "C:\\usr\\bin;C:\\bin"},
        {"PATH", "::/a::", "C:\\a"},
        {"PATH", "", ""},
        {"PATH", ":", ""},
        {"JOX", "fonts", "C:\\home\\ann\\fonts"},
        {"JOX", "/", "C:\\"},
        {"HOME", "/home/ann:/x", "/home/ann:/x"},
        {"Path", "/a:/b", "/a:/b"},
    };
    for (const ListCase& c : cases) {
        EXPECT_EQ(pc::dos_environment_value(c.name, c.value, "/home/ann"), c.shown)
            << c.name << "=" << c.value;
    }
}

// Matching ignores case and covers the whole name. As in DOS, a final ".*" also accepts a name
// with no extension, so "*.*" matches README. A "?" needs exactly one character, while "*" may
// stand for none.
TEST(PcDosPath, Wildcards) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.FON", "roman.fon", true},
        {"*.FON", "ROMAN.FON", true},
        {"*.FON", "roman.fonx", false},
        {"*.FON", "fon", false},
        {"R?MAN.*", "ROMAN.FON", true},
        {"R?MAN.*", "RMAN.FON", false},
        {"*.*", "README", true},
        {"ROMAN.*", "roman", true},
        {"*", "", true},
        {"?", "", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"**.fon", "x.fon", true},
        {"*.FON\\*.FON", "x.fon", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
    }
}

// A small tree under the build directory:
//   Fonts/ROMAN.FON  Fonts/helv.fon  Fonts/notes.txt  Fonts/dir.fon/  Fonts/Sub/x.FON
class PcDosFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // One tree per test: ctest runs the tests of this file side by side.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::path(JOX_BUILD_DIR) / "tests" / (std::string("pc_dos_path_") + info->name());
        // Clears what an interrupted earlier run may have left, since a stray file would change
        // the search results.
        fs::remove_all(root_);
        // A directory whose name fits *.FON, there to show that a search returns files and not
        // directories.
        fs::create_directories(root_ / "Fonts" / "dir.fon");
        // Has to exist before the loop below, because ofstream does not create missing directories
        // for Sub/x.FON.
        fs::create_directories(root_ / "Fonts" / "Sub");
        for (const char* f : {"ROMAN.FON", "helv.fon", "notes.txt", "Sub/x.FON"}) {
            std::ofstream(root_ / "Fonts" / f) << "x";
        }
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string root() const { return root_.string(); }
    std::string dos_root() const { return pc::to_dos_path(root(), "/"); }

    fs::path root_;
};

// Each part of the path is looked up on disk without case and takes the spelling found there. A
// part that is not found keeps its typed spelling, as "missing" does. "C:" followed by no
// backslash is relative to cwd, so "C:" alone is cwd, while "C:\" is the root.
TEST_F(PcDosFiles, NamesResolveWithoutCase) {
    const std::string fonts = root() + "/Fonts";
    struct Case {
        std::string dos;
        std::string cwd;
        std::string host;
    };
    const Case cases[] = {
        {dos_root() + "\\fonts\\roman.fon", "/", fonts + "/ROMAN.FON"},
        {"c:" + dos_root().substr(2) + "\\FONTS\\HELV.FON", "/", fonts + "/helv.fon"},
        {root() + "/fonts/sub/X.fon", "/", fonts + "/Sub/x.FON"},
        {"fonts\\Roman.Fon", root(), fonts + "/ROMAN.FON"},
        {"C:fonts/sub", root(), fonts + "/Sub"},
        {"C:", root(), root()},
        {"\\", root(), "/"},
        {"C:\\", root(), "/"},
        {dos_root() + "\\fonts\\missing\\ROMAN.FON", "/", fonts + "/missing/ROMAN.FON"},
        {dos_root() + "\\fonts\\sub\\..\\roman.fon", "/", fonts + "/ROMAN.FON"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::to_host_path(c.dos, c.cwd), c.host) << c.dos;
    }
    EXPECT_FALSE(pc::to_host_path("A:\\ROMAN.FON", root()).has_value());
    EXPECT_FALSE(pc::to_host_path("d:fonts", root()).has_value());
}

TEST_F(PcDosFiles, FindFilesListsMatchingFilesSortedWithoutCase) {
    const std::string fonts = root() + "/Fonts";
    // Sorting by bytes would put ROMAN.FON first, as 'R' is 0x52 and 'h' is 0x68; ignoring case
    // puts helv.fon first.
    std::vector<std::string> expected = {fonts + "/helv.fon", fonts + "/ROMAN.FON"};
    EXPECT_EQ(pc::find_matching_files(dos_root() + "\\FONTS\\*.FON", "/"), expected);
    EXPECT_EQ(pc::find_matching_files(dos_root() + "\\FONTS\\\\*.FON", "/"), expected);
    EXPECT_EQ(pc::find_matching_files("*.FON", fonts), expected);
    EXPECT_EQ(pc::find_matching_files("C:*.FON", fonts), expected);
    EXPECT_EQ(pc::find_matching_files("Fonts/*.fon", root()), expected);
    EXPECT_TRUE(pc::find_matching_files("*.FON\\*.FON", fonts).empty());
    EXPECT_TRUE(pc::find_matching_files(dos_root() + "\\FONTS\\", "/").empty());
    // Wildcards count in the last part alone. If the middle "*" were expanded, Sub/x.FON would be
    // found.
    EXPECT_EQ(pc::find_matching_files("Fonts\\*\\*.FON", root()), std::vector<std::string>{});
}

TEST_F(PcDosFiles, FileServicesThroughTheSeam) {
    pc::MachineConfig config;
    config.host_cwd = root() + "/Fonts";
    test::TestMachine tm(config);
    tm.trace_on();
    tm.run([&] {
        EXPECT_TRUE(pc::dos::file_exists("ROMAN.FON"));
        EXPECT_TRUE(pc::dos::file_exists("roman.fon"));
        EXPECT_TRUE(pc::dos::file_exists(dos_root() + "\\fonts\\Helv.FON"));
        // A directory counts as existing too, here the root of the drive.
        EXPECT_TRUE(pc::dos::file_exists("C:\\"));
        EXPECT_FALSE(pc::dos::file_exists("A:ROMAN.FON"));
        EXPECT_FALSE(pc::dos::file_exists("nothing.fon"));
        EXPECT_EQ(pc::dos::current_directory(), dos_root() + "\\Fonts");
        EXPECT_EQ(pc::dos::host_path("sub\\X.FON"), root() + "/Fonts/Sub/x.FON");
        // The service reports a path on another drive as an empty string, where pc::to_host_path
        // gives no value.
        EXPECT_EQ(pc::dos::host_path("B:\\X.FON"), "");
        EXPECT_EQ(pc::dos::find_files("*.fon").size(), 2u);
    });
    std::vector<std::string> lines = tm.trace_lines();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_NE(lines[0].find(R"("fn":"file_exists","path":"ROMAN.FON","result":true)"),
              std::string::npos);
}

}  // namespace
