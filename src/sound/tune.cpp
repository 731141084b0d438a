// The background tune's player: one step per tick, driven by the polling loops of the
// screens that play it.
#include "sound/tune.h"

#include "app/common.h"
#include "app/run_settings.h"
#include "sound/speaker.h"

TuneState tune_state;

void reset_tune_state() {
    tune_state = TuneState{};
}

void tune_tick() {
    const std::int32_t now = clock_ms();
    if (run_settings.sound_off != 0) return;

    TuneState& t = tune_state;
    if (t.playing == 0) {
        const std::uint16_t frequency = TuneTable[t.index];
        // The end mark resets index, so the next tick starts the tune over.
        if (frequency == 0) {
            t.index = 0;
            t.playing = 0;
            tone(0);
            return;
        }
        t.playing = 1;
        const std::int32_t start = clock_ms();
        const auto duration = static_cast<std::int16_t>(TuneTable[t.index + 1u]);
        // A 300 ms note begun at 1000 falls silent from 1270 and ends at 1300; the gap separates
        // repeated pitches.
        t.note_end = start + duration;
        t.sound_off_at = static_cast<std::int32_t>(
            static_cast<double>(start) + static_cast<double>(duration) * NOTE_ON_FRACTION);
        tone(frequency);
        t.index = static_cast<std::uint16_t>(t.index + 2);
        return;
    }

    // The next note waits for another tick and is timed from its own start, so late polling
    // stretches the tune but skips no notes.
    if (now >= t.note_end) {
        t.playing = 0;
        tone(0);
        return;
    }
    if (now >= t.sound_off_at) tone(0);
}
