#!/usr/bin/env python3
"""Runs a command on a new pseudo-terminal, sends it a signal after a while, and tells how
it ended and whether the terminal's modes came back.
    pty_run.py SECONDS SIGNAL COMMAND...
Prints "status -N echo 1 canonical 1" (a negative status: ended by signal N); exit status 0
when the command ended by SIGNAL with echo and canonical input on again, else 1."""
import os, select, signal, subprocess, sys, termios, time

delay, name, cmd = float(sys.argv[1]), sys.argv[2], sys.argv[3:]
sig = getattr(signal, "SIG" + name)
master, slave = os.openpty()
# A shell that started us in the background without job control left SIGINT and SIGQUIT
# ignored, and an ignored signal stays ignored across exec: the command gets its signal's
# default back, as it would have when started from a terminal.
signal.signal(sig, signal.SIG_DFL)
proc = subprocess.Popen(cmd, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL)
end = time.monotonic() + delay
sent = False
while True:
    # Read what it writes, so that it never blocks on a full terminal.
    r, _, _ = select.select([master], [], [], 0.1)
    if r:
        try:
            os.read(master, 65536)
        except OSError:
            pass
    if not sent and time.monotonic() >= end:
        proc.send_signal(sig)
        sent = True
        end = time.monotonic() + 15
    if proc.poll() is not None:
        break
    if sent and time.monotonic() >= end:
        proc.kill()
        proc.wait()
        break
lflag = termios.tcgetattr(slave)[3]
echo = int(bool(lflag & termios.ECHO))
canon = int(bool(lflag & termios.ICANON))
print(f"status {proc.returncode} echo {echo} canonical {canon}")
sys.exit(0 if proc.returncode == -sig and echo and canon else 1)
