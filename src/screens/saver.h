// The screen saver.
#pragma once

void run_screen_saver();
