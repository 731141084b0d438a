#!/usr/bin/env python3
"""Runs a command on a new pseudo-terminal and tells what became of the terminal's screen.
    pty_screen.py key COMMAND...     types "a" after 3 s
    pty_screen.py term COMMAND...    sends SIGTERM after 3 s
    pty_screen.py hangup COMMAND...  SIGHUP ignored; after 3 s the terminal's other side closes
key and term: the alternate screen is entered before anything is drawn and left at the end,
and every "jox: " line comes after the leave (at least one is wanted). hangup: the command
ends within 10 s of the close, using under 1 s of CPU time meanwhile. Prints one line of
what was seen; exit status 0 when all holds, else 1."""
import os, re, select, signal, subprocess, sys, time

mode, cmd = sys.argv[1], sys.argv[2:]
ENTER, LEAVE = b"\x1b[?1049h", b"\x1b[?1049l"
master, slave = os.openpty()
ignore_hup = (lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN)) if mode == "hangup" else None
proc = subprocess.Popen(cmd, stdin=slave, stdout=slave, stderr=slave, preexec_fn=ignore_hup)
os.close(slave)


def read_for(seconds):
    got = b""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        r, _, _ = select.select([master], [], [], 0.1)
        if r:
            try:
                got += os.read(master, 65536)
            except OSError:  # the other side is closed and nothing is left
                break
        elif proc.poll() is not None:
            break
    return got


def cpu_s(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


out = read_for(3)
if mode == "hangup":
    before = cpu_s(proc.pid)
    os.close(master)
    start = time.monotonic()
    while time.monotonic() - start < 10:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            used = usage.ru_utime + usage.ru_stime - before
            took = time.monotonic() - start
            print(f"status {os.waitstatus_to_exitcode(status)} ended after {took:.2f} s, {used:.2f} s CPU")
            sys.exit(0 if used < 1 else 1)
        time.sleep(0.05)
    used = cpu_s(proc.pid) - before
    proc.kill()
    proc.wait()
    print(f"still running 10 s after the hang-up, {used:.2f} s CPU meanwhile")
    sys.exit(1)

if mode == "key":
    os.write(master, b"a")
else:
    proc.send_signal(signal.SIGTERM)
out += read_for(15)
if proc.poll() is None:
    proc.kill()
    proc.wait()
os.close(master)
entered = out.find(ENTER)
left = out.rfind(LEAVE)
lines = re.findall(rb"jox: [^\r\n]*", out)
after = out[left:] if left >= 0 else b""
ok = (entered >= 0 and (left < 0 or entered < left) and out[:entered].strip() == b""
      and left > entered and lines and all(out.rfind(l) > left for l in lines))
# The statuses wanted: what the program itself ends with, and SIGTERM's.
ok = ok and proc.returncode == (1 if mode == "key" else -signal.SIGTERM)
print(f"status {proc.returncode} enter at {entered} leave at {left} of {len(out)} bytes, "
      f"{len(lines)} jox: lines, {after.count(b'jox: ')} after the leave")
sys.exit(0 if ok else 1)
