// Where the picture goes in the window: every mode is shown at 4:3, as the old monitors
// showed it whatever its pixel count, centred with black bars.
#pragma once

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

}  // namespace desktop
