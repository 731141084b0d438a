// The title screen and its attract loop.
#pragma once

#include <cstdint>

void run_title_screen();
void draw_badge(float x, float y);
extern const std::uint16_t BADGE_MASKS[7][6];
