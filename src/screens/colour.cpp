// pick_colour: a new random drawing colour, never 0, never 8, never the last one.
#include "screens/colour.h"

#include "app/common.h"
#include "gfx/gfx.h"

std::int16_t pick_colour(std::int16_t colour, std::int16_t previous, std::int16_t count) {
    if (count <= 2) {
        return colour;
    }
    int c = 0;
    do {
        const int r = jox_rand();
        c = static_cast<int>(count * (r / static_cast<double>(RAND_MAX_VALUE)));
    } while (c == 8 || c == 0 || c == previous);
    // Only the draw of 32767 reaches c == count, one past the last colour.
    if (c < count) {
        gfx_set_colour(static_cast<std::int16_t>(c));
    } else {
        gfx_set_colour(2);
    }
    return static_cast<std::int16_t>(c);
}
