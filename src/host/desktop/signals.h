// The signals that end jox. Every one that can be caught is handled:
//
// - a crash (a fault the kernel raised in jox, or an abort of its own): only what
//   async-signal-safe calls can put back is put back at once (the terminal's modes and
//   normal screen, with the lines standard error got meanwhile, and the console's or input
//   devices' lights, registered below as they are changed); the X lights
//   and the lock state are put back by the next start, from the note (light_note.h);
// - any other (INT, TERM, HUP, QUIT, USR1, PIPE, ALRM..., and a fault signal sent by another
//   process): the signal is noted in g_stop_signal, the host ends the program at its next
//   step and everything is put back on the ordinary way out.
//
// Either way jox then ends as the signal would have ended it (end_by_signal): its default
// action, so 128 + the signal for the shell, and a core where the system asks for one.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstdint>

namespace desktop {

extern volatile std::sig_atomic_t g_stop_signal;

void install_signal_handlers();

// What a crash puts back. Each registration holds until it is withdrawn.
void crash_restores_terminal(int in_fd, int out_fd, const termios& modes);
void crash_forgets_terminal();
// Standard error's lines kept in `kept_fd` while jox draws on the terminal's alternate
// screen, written to `to_fd` once a crash has left it.
void crash_replays_messages(int kept_fd, int to_fd);
void crash_forgets_messages();
// What `kept_fd` holds, from its start, written to `to_fd` (async-signal-safe).
void replay_messages(int kept_fd, int to_fd);
void crash_restores_console_lights(int fd);
void crash_restores_device_lights(int fd, std::uint8_t saved_pattern);
void crash_forgets_lights();

// The signal's default action, taken now: normally does not return.
void end_by_signal(int sig);

}  // namespace desktop
