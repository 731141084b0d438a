// Where the picture goes in the window: every mode is shown at 4:3, as the old monitors
// showed it whatever its pixel count, centred with black bars. And which displays need a
// window when displays come and go.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace desktop {

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest 4:3 rectangle centred in an output of out_w x out_h pixels.
constexpr Rect fit_four_by_three(int out_w, int out_h) {
    if (out_w <= 0 || out_h <= 0) return {};
    Rect r;
    if (static_cast<long long>(out_w) * 3 >= static_cast<long long>(out_h) * 4) {
        r.h = out_h;
        r.w = static_cast<int>(static_cast<long long>(out_h) * 4 / 3);
    } else {
        r.w = out_w;
        r.h = static_cast<int>(static_cast<long long>(out_w) * 3 / 4);
    }
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

// What to do when the displays are `displays` (their bounds) and the windows were made for
// `windows` (the bounds of their displays then): each display without a window of its bounds
// gets one (a mirrored display, with the same bounds, shares it), and the windows whose
// bounds no display has any more (gone, moved, resized) close. With no display at all
// nothing closes: the windows stay until a display is there again.
struct OutputPlan {
    std::vector<std::size_t> open;   // indices into displays
    std::vector<std::size_t> close;  // indices into windows
};

inline OutputPlan plan_outputs(std::span<const Rect> windows, std::span<const Rect> displays) {
    OutputPlan plan;
    if (displays.empty()) return plan;
    auto in = [](std::span<const Rect> list, const Rect& r) {
        return std::find(list.begin(), list.end(), r) != list.end();
    };
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const bool shared = in(displays.first(i), displays[i]);
        if (!shared && !in(windows, displays[i])) plan.open.push_back(i);
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!in(displays, windows[i])) plan.close.push_back(i);
    }
    return plan;
}

}  // namespace desktop
