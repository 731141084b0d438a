// xkbcommon's objects owned: each let go with its own unref.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace layout {

struct XkbContextFree {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct XkbKeymapFree {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
struct XkbStateFree {
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
};
using XkbContext = std::unique_ptr<xkb_context, XkbContextFree>;
using XkbKeymap = std::unique_ptr<xkb_keymap, XkbKeymapFree>;
using XkbState = std::unique_ptr<xkb_state, XkbStateFree>;

}  // namespace layout
