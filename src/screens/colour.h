// The random colour of everything the child sees.
#pragma once

#include <cstdint>

std::int16_t pick_colour(std::int16_t colour, std::int16_t previous, std::int16_t count);
