// KWin's window rule for JOX's windows: "Ignore global shortcuts", forced, for window class
// jox. On Plasma's X11 session it is the only thing that holds off KWin's own shortcuts (the
// launcher's tap of Super reads XInput2 raw events, which no grab stops), and it lives in the
// user's KWin settings, so jox adds it there itself when it is missing.
//
// The rules file (kwinrulesrc) is KDE's ini format: [General] names the rules' groups in
// `rules` (older files only give `count`, and the rules are the groups 1 to count); each
// rule is a group of its own. Our rule is the group kKwinRuleGroup, appended to the list.
// The rule counts as there when the list names our group (whatever the user made of it since:
// changed to not force, or disabled, it stays so), or names a rule of the user's for the
// class jox that says anything about global shortcuts.
//
// Only the [General] `count` and `rules` lines change, and our group is added (or, left over
// and no longer listed, written anew); every other line stays as it was. A file we cannot
// read whole (a locked file, [General] or list; a line that is no group, key or comment) is
// left alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/desktop/settings.h"

namespace desktop {

// The group of our own rule: no name KWin's settings give (they use numbers and UUIDs).
inline constexpr std::string_view kKwinRuleGroup = "jox-ignore-global-shortcuts";

// Larger rules files are not ours to read.
inline constexpr std::size_t kMaxKwinRulesFile = 1024 * 1024;

enum class KwinRuleState {
    there,       // the rule is there: nothing to do
    added,       // the rule was added (merge: `text` holds the new file)
    left_alone,  // the file is not ours to change: `why` says why
};

struct KwinRuleMerge {
    KwinRuleState state = KwinRuleState::there;
    std::string text;  // added: the file's new text
    std::string why;   // left_alone: the reason, for a message
};

// The rules file with our rule in it. `text`: the file's text, nothing when there is none.
KwinRuleMerge merge_kwin_rule(std::optional<std::string_view> text);

// $XDG_CONFIG_HOME/kwinrulesrc when that is an absolute path, else
// $HOME/.config/kwinrulesrc; nothing when neither is set.
std::optional<std::string> kwin_rules_path(const EnvLookup& env);

// XDG_CURRENT_DESKTOP (a :-separated list) names KDE.
bool lists_kde(std::string_view desktops);

// Read the rules file at `path`, merge our rule in and, when it was missing, write the file
// anew: a temporary file in the same folder, renamed over the old one (a link is followed;
// the file's mode and owner kept). `why` then names the file and the reason. A missing
// folder is made (one level).
KwinRuleMerge add_kwin_rule(const std::string& path);

}  // namespace desktop
