// The typing state and the round trip through the screen saver.
#include "screens/typing_state.h"

#include "app/common.h"
#include "gfx/gfx.h"
#include "screens/exits.h"
#include "screens/saver.h"
#include "sound/speaker.h"
#include "sound/tune.h"

TypingState typing_state;

void reset_typing_state() {
    typing_state = TypingState{};
}

void run_saver_and_come_back() {
    select_font_or_exit(SAVER_FONT);
    run_screen_saver();
    // Only the speaker is silenced here; playing stays set, so the next tune_tick with sound
    // enabled still finishes this note before starting another.
    if (tune_state.playing != 0) {
        tone(0);
    }
    select_font_or_exit(typing_state.typing_font);
    // Read after the saver, so its running time doesn't count as idle.
    typing_state.idle_start = clock_ms();
    gfx_clear_screen(0);
    gfx_move_to(0, 0);
}
