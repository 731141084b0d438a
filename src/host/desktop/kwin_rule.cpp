/*
 * Adds JOX's window rule to the text of a KWin rules file and puts the new file in the old one's
 * place. add_kwin_rule finds and reads the file, merge_kwin_rule decides and builds the new text
 * without touching the disk, and replace writes it. The merge works by line index: parse notes
 * which lines hold each group and [General]'s lists, and the output is the old lines copied, less
 * the dropped ones, with the new ones put in. Values are kept raw and unescaped when read, so an
 * extended list keeps the user's own escapes.
 */
#include "host/desktop/kwin_rule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "host/desktop/config_file.h"
#include "pc/printable.h"

namespace desktop {

namespace {

constexpr std::string_view kGeneral = "General";
// kOurRule spells this class out again in its wmclass line, so the two change together.
constexpr std::string_view kClass = "jox";
// Larger counts of an old file's numbered rules are not ours to read.
constexpr int kMaxNumberedRules = 100'000;

// The body alone: merge_kwin_rule's add_group puts the header before it and relies on the last
// line ending in a newline.
constexpr std::string_view kOurRule =
    "Description=JOX: ignore global shortcuts\n"
    "disableglobalshortcuts=true\n"
    "disableglobalshortcutsrule=2\n"
    "wmclass=jox\n"
    "wmclassmatch=1\n";

// No newline here, as split_lines has taken those out. The carriage return counts, so a file with
// CRLF line ends parses too.
bool space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A value as the format means it: \s \t \n \r \\ and \xHH stand for their characters; \, and
// \; stay as they are (a list's own escapes).
std::string unescape(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash at the very end has nothing to escape and stays as it is; the check on the
        // joined list in merge_kwin_rule relies on that.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char c = v[++i];
        switch (c) {
            case 's':
                out += ' ';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            case 'x':
                // Here i is at the x, so both digits must lie within the value: \x2c gives a
                // comma, while \x2 or \xzz stays as written.
                if (i + 2 < v.size() && hex_digit(v[i + 1]) >= 0 && hex_digit(v[i + 2]) >= 0) {
                    out += static_cast<char>(hex_digit(v[i + 1]) * 16 + hex_digit(v[i + 2]));
                    i += 2;
                } else {
                    out += "\\x";
                }
                break;
            // The backslash is kept for split_list, which runs after this: a\,b must still hold it
            // there to come out as the one item "a,b".
            default:
                out += '\\';
                out += c;
        }
    }
    return out;
}

// A list value: items at each comma, a backslash takes the next character as it is.
std::vector<std::string> split_list(std::string_view s) {
    std::vector<std::string> items;
    // An empty value is a list of no items; without this it would come out as one empty item. "a,"
    // does give two, the second empty.
    if (s.empty()) return items;
    std::string item;
    bool quoted = false;
    for (const char c : s) {
        if (quoted) {
            item += c;
            quoted = false;
        } else if (c == '\\') {
            quoted = true;
        } else if (c == ',') {
            items.push_back(std::move(item));
            // A moved-from string has no certain content, so it is emptied before the next item.
            item.clear();
        } else {
            item += c;
        }
    }
    items.push_back(std::move(item));
    return items;
}

bool true_word(std::string_view v) {
    std::string lower(trim(v));
    // Through unsigned char, since std::tolower is undefined for a negative char, which a byte
    // above 127 can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "true" || lower == "1" || lower == "yes" || lower == "on";
}

// A header that occurs twice adds to the same group: a later key replaces an earlier one, and each
// occurrence has its own span. std::less<> lets the map be searched with a string_view.
struct Group {
    std::map<std::string, std::string, std::less<>> values;  // the last of each key, raw
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // its lines [header, end)
};

struct Parsed {
    std::map<std::string, Group, std::less<>> groups;
    std::optional<std::size_t> general;      // the first [General] header line
    std::vector<std::size_t> general_lists;  // [General]'s count and rules lines
    std::optional<std::string> count;        // their last values, raw
    std::optional<std::string> rules;
};

// The file's lines read into groups; the reason when a line is not ours to read.
pc::Expected<Parsed> parse(const std::vector<std::string_view>& lines) {
    const auto refused = [](std::string why) { return pc::Failure{std::move(why)}; };
    Parsed out;
    Group* group = nullptr;  // the group the lines belong to; null before any, or one we skip
    bool general = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view t = trim(lines[i]);
        if (t.empty() || t.front() == '#') continue;
        const std::string where = "line " + std::to_string(i + 1);
        if (t.front() == '[') {
            // A new header ends the group before it. The last group of the file has none after it
            // and keeps the end it was given at the start, lines.size().
            if (group != nullptr) group->spans.back().second = i;
            const std::size_t close = t.find(']');
            if (close == std::string_view::npos)
                return refused(where + " is no group, key or comment");
            const std::string_view name = t.substr(1, close - 1);
            const bool plain = close + 1 == t.size();
            if (name == "$i") return refused(where + " locks the file");
            if (name == kGeneral && t.substr(close + 1).starts_with("[$")) {
                return refused(where + " locks [General]");
            }
            general = name == kGeneral;
            group = nullptr;
            if (!plain) continue;  // a nested group's or a locked one's lines: not a rule
            group = &out.groups[std::string(name)];
            group->spans.emplace_back(i, lines.size());
            if (general && !out.general) out.general = i;
            continue;
        }
        const std::size_t eq = t.find('=');
        if (eq == std::string_view::npos) return refused(where + " is no group, key or comment");
        const std::string_view key = trim(t.substr(0, eq));
        const std::string_view value = trim(t.substr(eq + 1));
        if (general && group != nullptr) {
            // A key may carry a suffix in brackets: for rules[$i] the base is rules, and since
            // base and key differ the file is refused. Without a bracket, find gives npos and the
            // base is the whole key.
            const std::string_view base = key.substr(0, key.find('['));
            if (base == "count" || base == "rules") {
                if (base != key)
                    return refused(where + " locks or translates [General]'s " + std::string(base));
                // Repeated lines are all noted, so that the merge can drop each of them; otherwise
                // an old one left behind could override the new list.
                out.general_lists.push_back(i);
                (base == "count" ? out.count : out.rules) = std::string(value);
            }
        }
        if (group != nullptr) group->values[std::string(key)] = std::string(value);
    }
    return out;
}

// Nothing means the key is absent; a key with an empty value gives an empty string.
std::optional<std::string> value_of(const Group& g, std::string_view key) {
    const auto it = g.values.find(key);
    if (it == g.values.end()) return std::nullopt;
    return unescape(it->second);
}

// A rule of the user's for the window class jox that says anything about global shortcuts.
bool users_rule_for_jox(const Group& g) {
    const auto match = value_of(g, "wmclassmatch");
    const auto wmclass = value_of(g, "wmclass");
    if (!match || trim(*match) != "1" || !wmclass) return false;
    const auto complete = value_of(g, "wmclasscomplete");
    // With wmclasscomplete true, the value to match is "jox jox" instead of "jox".
    const std::string want = complete && true_word(*complete)
                                 ? std::string(kClass) + " " + std::string(kClass)
                                 : std::string(kClass);
    // The key's presence is enough, whatever its value: a user who turned the rule off is not
    // overruled.
    return *wmclass == want && g.values.count("disableglobalshortcutsrule") != 0;
}

// A whole number as the format reads one; 0 for anything else.
int number(std::string_view v) {
    v = trim(v);
    int n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // The whole text must be used up, so "12x" gives 0, and so does a number too large for int. A
    // negative one passes and makes merge_kwin_rule's loop run zero times.
    if (ec != std::errc{} || end != v.data() + v.size()) return 0;
    return n;
}

// The lines are views into `text`, which must outlive them. A final newline opens no further line:
// "a\nb\n" and "a\nb" both give two.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

KwinRuleMerge left_alone(std::string why) {
    return {KwinRuleState::left_alone, {}, std::move(why)};
}

std::string parent_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Reads errno, so it must be called right after the call that failed.
std::string error_text() {
    return std::strerror(errno);
}

// `text` written to a new file beside `target` and renamed over it; `like` (when given) the
// old file's status, whose mode and owner the new one takes. The reason when it failed.
std::optional<std::string> replace(const std::string& target, const std::string& text,
                                   const struct stat* like) {
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // In the target's own folder, because rename cannot cross file systems. mkostemp fills in the
    // six X's in place, which is why this is a writable string.
    std::string temp = parent_folder(target) + "/." + base + ".jox-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return "no file can be written beside it: " + error_text();
    std::optional<std::string> why;
    if (like != nullptr) {
        // mkostemp makes the file with mode 0600, and a new rules file keeps that. The mask leaves
        // the permission bits and drops the file type that st_mode also holds.
        if (::fchmod(fd, like->st_mode & 07777) != 0) why = "cannot be written: " + error_text();
        if (like->st_uid != ::geteuid() || like->st_gid != ::getegid()) {
            (void)::fchown(fd, like->st_uid, like->st_gid);  // only the owner's own can fail
        }
    }
    std::size_t done = 0;
    // write may take less than it was given, so the loop goes on from `done`; a call broken off by
    // a signal is made again.
    while (!why && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = "cannot be written: " + error_text();
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    // The data goes to disk before the rename, so that a power cut does not leave the settings'
    // name on an empty or partial file.
    if (!why && ::fsync(fd) != 0) why = "cannot be written: " + error_text();
    // Closed on failure too, but the first reason is the one kept.
    if (::close(fd) != 0 && !why) why = "cannot be written: " + error_text();
    if (!why && ::rename(temp.c_str(), target.c_str()) != 0) {
        why = "cannot be replaced: " + error_text();
    }
    // On any failure the temporary file goes and the target is still the old one.
    if (why) ::unlink(temp.c_str());
    return why;
}

}  // namespace

KwinRuleMerge merge_kwin_rule(std::optional<std::string_view> text) {
    // No file is read as an empty one: the result is then [General] with count=1 and our group as
    // the list, followed by our group.
    const std::string_view file = text.value_or("");
    if (file.find('\0') != std::string_view::npos) return left_alone("it holds a NUL byte");
    const std::vector<std::string_view> lines = split_lines(file);
    auto read = parse(lines);
    if (!read) return left_alone(read.error());
    const Parsed& parsed = *read;

    // The rules KWin reads: the `rules` list, else (an older file) the groups 1 to count.
    const std::string rules_value = parsed.rules ? unescape(*parsed.rules) : std::string();
    std::vector<std::string> listed;
    if (!rules_value.empty()) {
        listed = split_list(rules_value);
    } else if (parsed.count) {
        const int count = number(unescape(*parsed.count));
        if (count > kMaxNumberedRules) return left_alone("[General]'s count is too large");
        // An old file with count=2 gives the names 1 and 2, and is later written with count=3 and
        // a `rules` list.
        for (int i = 1; i <= count; ++i) listed.push_back(std::to_string(i));
    }
    const bool ours_listed =
        std::find(listed.begin(), listed.end(), kKwinRuleGroup) != listed.end();
    const auto ours = parsed.groups.find(kKwinRuleGroup);
    // Both are needed, the name in the list and the group itself. The empty result has the state
    // `there`.
    if (ours_listed && ours != parsed.groups.end()) return {};
    // Only listed groups are looked at: a rule for jox that the list leaves out does not count.
    for (const std::string& name : listed) {
        const auto g = parsed.groups.find(name);
        if (g != parsed.groups.end() && users_rule_for_jox(g->second)) return {};
    }

    // Added: the list gets our group (unless it names it already, with no group to it), and
    // our group is written anew at the end.
    std::string rules_line;
    if (!ours_listed) {
        std::string list;
        if (!rules_value.empty()) {
            list = *parsed.rules + "," + std::string(kKwinRuleGroup);
            std::vector<std::string> want = listed;
            want.emplace_back(kKwinRuleGroup);
            if (split_list(unescape(list)) != want) {
                return left_alone("[General]'s rules list ends in a lone backslash");
            }
        } else {
            for (const std::string& name : listed) list += name + ",";
            list += kKwinRuleGroup;
        }
        rules_line = "count=" + std::to_string(listed.size() + 1) + "\nrules=" + list + "\n";
    }
    std::set<std::size_t> dropped;
    // If our name is listed already, rules_line is empty and the old lines must stay, or the list
    // would be lost.
    if (!ours_listed) dropped.insert(parsed.general_lists.begin(), parsed.general_lists.end());
    if (ours != parsed.groups.end()) {
        // Our leftover group goes, each span from its header up to the next header, so that the
        // one added at the end is not there twice.
        for (const auto& [from, to] : ours->second.spans) {
            for (std::size_t i = from; i < to; ++i) dropped.insert(i);
        }
    }
    KwinRuleMerge out;
    out.state = KwinRuleState::added;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (dropped.count(i) != 0) continue;
        out.text.append(lines[i]);
        out.text += '\n';
        // The new lines go right below the first [General] header, which puts them inside that
        // group whatever follows.
        if (parsed.general && i == *parsed.general) out.text += rules_line;
    }
    auto add_group = [&](std::string_view name, std::string_view body) {
        if (!out.text.empty()) out.text += '\n';
        out.text += "[" + std::string(name) + "]\n";
        out.text += body;
    };
    if (!parsed.general && !rules_line.empty()) add_group(kGeneral, rules_line);
    add_group(kKwinRuleGroup, kOurRule);
    return out;
}

std::optional<std::string> kwin_rules_path(const EnvLookup& env) {
    return user_config_path(env, "kwinrulesrc");
}

// Names are compared whole: "ubuntu:KDE" is a match, "KDE-test" is not, and an empty list holds
// one empty name and gives false.
bool lists_kde(std::string_view desktops) {
    while (true) {
        const std::size_t colon = desktops.find(':');
        if (desktops.substr(0, colon) == "KDE") return true;
        if (colon == std::string_view::npos) return false;
        desktops.remove_prefix(colon + 1);
    }
}

KwinRuleMerge add_kwin_rule(const std::string& path) {
    const std::string shown = pc::printable_path(path);
    auto fail = [&](const std::string& why) { return left_alone(shown + " " + why); };
    std::string target = path;
    struct stat st {};
    // lstat looks at a link itself, so one that leads nowhere is reported below rather than taken
    // for a missing file.
    bool exists = ::lstat(path.c_str(), &st) == 0;
    // Only ENOENT means there is no file. After any other error one may well be there, and it must
    // not be written over.
    if (!exists && errno != ENOENT) return fail("cannot be read: " + error_text());
    if (exists && S_ISLNK(st.st_mode)) {
        // A link (a folder of settings kept elsewhere): the file it leads to is written.
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) return fail("is a link that leads nowhere readable: " + error_text());
        // The rename then replaces the file the link leads to, and the link stays a link.
        target = real;
        std::free(real);
        // Asked again, since `st` still describes the link and replace takes mode and owner from
        // it.
        if (::stat(target.c_str(), &st) != 0) return fail("cannot be read: " + error_text());
    }
    std::optional<std::string> text;
    if (exists) {
        auto read = read_regular_file(target, kMaxKwinRulesFile);
        if (!read) return fail(read.error());
        if (read->size() > kMaxKwinRulesFile) return fail("is larger than 1 MiB");
        text = std::move(*read);
    } else if (::mkdir(parent_folder(target).c_str(), 0700) != 0 && errno != EEXIST) {
        return fail("has no folder, and none can be made: " + error_text());
    }
    KwinRuleMerge merged = merge_kwin_rule(text);
    // The merge knows no path, so its reason gets the file's name here.
    if (merged.state == KwinRuleState::left_alone) return fail("is not changed: " + merged.why);
    if (merged.state == KwinRuleState::added) {
        if (auto why = replace(target, merged.text, exists ? &st : nullptr)) return fail(*why);
    }
    return merged;
}

}  // namespace desktop
