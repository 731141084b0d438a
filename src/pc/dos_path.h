// Drive C: as the program sees the host file system.
//
// The host's "/" is "C:\": "/home/ann" is shown as "C:\home\ann". The program may give
// paths back in that form or in host form: "\" and "/" both separate elements, "C:" (any
// case) is the root, a path without a leading separator is relative to the host's current
// directory ("C:name" too), and "." and ".." are taken apart by their text. Each element
// names the host entry of exactly that name, or else the first (in byte order) whose name
// matches without regard to ASCII case. Other drives name nothing.
// Any length and any bytes are accepted; a path with a NUL byte names nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// A host path as the program sees it ("C:\..."). Relative paths are taken against
// host_cwd; the result is lexically normal (no ".", "..", or doubled separators).
std::string to_dos_path(std::string_view host_path, std::string_view host_cwd);

// The host path a drive C: path (or host path) names, or nothing for another drive or a
// NUL byte. Elements that do not exist are kept as given.
std::optional<std::string> to_host_path(std::string_view dos_path, std::string_view host_cwd);

// An environment value as the program sees it: JOX and PATH are host lists split at ':'
// (empty elements dropped), shown in drive C: form joined with ';'; other variables are
// unchanged.
std::string dos_environment_value(std::string_view name, std::string_view value,
                                  std::string_view host_cwd);

// DOS-style wildcard match of one name: '*' any run of characters, '?' one character,
// without regard to ASCII case.
bool wildcard_match(std::string_view pattern, std::string_view name);

// The host paths of the files (not directories) matching a pattern whose last element may
// hold wildcards, sorted by name without case (then by bytes).
std::vector<std::string> find_matching_files(std::string_view pattern, std::string_view host_cwd);

}  // namespace pc
