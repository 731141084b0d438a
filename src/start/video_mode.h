// Choosing the graphics mode.
#pragma once

void choose_video_mode();
