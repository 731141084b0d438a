/*
 * Translates paths between the host file system and a DOS drive C:, and lists files by wildcard.
 * Both directions first cut a path into plain elements, put after those of the current directory
 * when the path is relative. Towards DOS these are joined with backslashes without touching the
 * disk; towards the host, directories are searched to find the real spelling. A file search
 * resolves the directory part of its pattern that way, then filters the entries by name. Nothing
 * is kept between calls, so results follow the disk as it is.
 */
#include "pc/dos_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "pc/ascii.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

bool less_without_case(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char x = ascii_upper(a[i]);
        char y = ascii_upper(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    if (a.size() != b.size()) return a.size() < b.size();
    // Names that differ only in case still get a fixed order, "README" before "readme"; std::sort
    // promises none for equal elements.
    return a < b;
}

// Which separators a path has: the host's "/" alone, or the DOS "\\" as well.
enum class PathForm { host, dos };

bool is_separator(char c, PathForm form) {
    return c == '/' || (form == PathForm::dos && c == '\\');
}

// Append the elements of `path` to `out`, taking "." and ".." apart by their text.
void append_elements(std::vector<std::string>& out, std::string_view path, PathForm form) {
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && is_separator(path[i], form)) ++i;
        std::size_t start = i;
        while (i < path.size() && !is_separator(path[i], form)) ++i;
        if (i == start) break;
        std::string_view element = path.substr(start, i - start);
        if (element == ".") continue;
        if (element == "..") {
            // At the root ".." has nothing to remove and is dropped, so "/../a" gives just "a".
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.emplace_back(element);
    }
}

std::vector<std::string> cwd_elements(std::string_view host_cwd) {
    std::vector<std::string> elements;
    append_elements(elements, host_cwd, PathForm::host);
    return elements;
}

bool entry_exists(const std::string& path) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

// The name of the entry of `dir` that matches `element` without case, first in byte order.
std::optional<std::string> find_without_case(const std::string& dir, std::string_view element) {
    std::error_code ec;
    fs::directory_iterator it(dir.empty() ? "/" : dir, ec);
    if (ec) return std::nullopt;
    std::optional<std::string> best;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        // Directory order is unspecified, so the smallest match is kept: for "readme", "README"
        // wins over "Readme" whichever comes first.
        if (same_without_case(name, element) && (!best || name < *best)) best = name;
    }
    return best;
}

std::string join_host(const std::string& dir, std::string_view name) {
    std::string path = dir == "/" ? std::string() : dir;
    path += '/';
    path += name;
    return path;
}

}  // namespace

std::string to_dos_path(std::string_view host_path, std::string_view host_cwd) {
    std::vector<std::string> elements;
    if (host_path.empty() || host_path.front() != '/') elements = cwd_elements(host_cwd);
    append_elements(elements, host_path, PathForm::host);
    std::string dos = "C:\\";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i != 0) dos += '\\';
        dos += elements[i];
    }
    return dos;
}

std::optional<std::string> to_host_path(std::string_view dos_path, std::string_view host_cwd) {
    if (dos_path.find('\0') != std::string_view::npos) return std::nullopt;
    std::string_view rest = dos_path;
    if (rest.size() >= 2 && rest[1] == ':') {
        char drive = ascii_upper(rest[0]);
        if (drive != 'C') return std::nullopt;
        rest.remove_prefix(2);
    }
    std::vector<std::string> elements;
    // An empty rest counts as relative too: "C:" alone gives the current directory, which
    // "C:*.TXT" in find_matching_files relies on.
    if (rest.empty() || !is_separator(rest.front(), PathForm::dos))
        elements = cwd_elements(host_cwd);
    append_elements(elements, rest, PathForm::dos);

    std::string path;
    // Once an element has no match, nothing below it can exist, so the rest is appended as given
    // without further lookups. If /home is there but holds no "new" in any case,
    // "C:\HOME\New\A.TXT" becomes "/home/New/A.TXT".
    bool resolving = true;
    for (const std::string& element : elements) {
        std::string candidate = join_host(path.empty() ? "/" : path, element);
        // An exact name wins over the search without case, so "readme" keeps its own file even
        // beside a "README".
        if (resolving && !entry_exists(candidate)) {
            if (auto name = find_without_case(path, element)) {
                candidate = join_host(path.empty() ? "/" : path, *name);
            } else {
                resolving = false;
            }
        }
        path = std::move(candidate);
    }
    return path.empty() ? std::string("/") : path;
}

std::string dos_environment_value(std::string_view name, std::string_view value,
                                  std::string_view host_cwd) {
    if (name != "JOX" && name != "PATH") return std::string(value);
    std::string list;
    std::size_t i = 0;
    while (i <= value.size()) {
        std::size_t end = value.find(':', i);
        if (end == std::string_view::npos) end = value.size();
        if (end > i) {
            if (!list.empty()) list += ';';
            list += to_dos_path(value.substr(i, end - i), host_cwd);
        }
        // For "/bin::/usr" (10 characters) i goes 0, 5, 6, 11: the empty element at 5 is skipped
        // and 11 ends the loop.
        i = end + 1;
    }
    return list;
}

namespace {

// Remembers only the last '*' seen. On a mismatch that star takes one more character and matching
// restarts behind it. For "*ab" and "aab" the star first takes nothing, 'a' fits and 'b' fails
// against the second 'a'; the star then takes the first 'a' and "ab" fits the rest.
bool glob(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || ascii_upper(pattern[p]) == ascii_upper(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (glob(pattern, name)) return true;
    // As in DOS, "NAME.*" also matches NAME without an extension.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos) {
        // For "*.*" this leaves "*", so a name with no dot, such as "Makefile", matches as well.
        return glob(pattern.substr(0, pattern.size() - 2), name);
    }
    return false;
}

std::vector<std::string> find_matching_files(std::string_view pattern, std::string_view host_cwd) {
    std::size_t cut = pattern.find_last_of("/\\");
    std::string_view dir_part;
    std::string_view name_part;
    if (cut != std::string_view::npos) {
        // The separator stays with the directory: "\*.TXT" must search the root, and an empty
        // directory part would mean the current one.
        dir_part = pattern.substr(0, cut + 1);
        name_part = pattern.substr(cut + 1);
    } else if (pattern.size() >= 2 && pattern[1] == ':') {
        dir_part = pattern.substr(0, 2);
        name_part = pattern.substr(2);
    } else {
        name_part = pattern;
    }
    std::vector<std::string> found;
    if (name_part.empty()) return found;
    std::optional<std::string> dir = to_host_path(dir_part, host_cwd);
    if (!dir) return found;

    std::error_code ec;
    fs::directory_iterator it(*dir, ec);
    if (ec) return found;
    std::vector<std::string> names;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (!wildcard_match(name_part, name)) continue;
        std::error_code type_ec;
        // Status follows links, so a link to a regular file is listed; an entry whose type cannot
        // be read is skipped.
        if (!fs::is_regular_file(it->status(type_ec)) || type_ec) continue;
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), less_without_case);
    for (const std::string& name : names) found.push_back(join_host(*dir, name));
    return found;
}

}  // namespace pc
