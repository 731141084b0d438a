#!/usr/bin/env python3
"""Presses keys through mutter's own input path (its RemoteDesktop D-Bus interface), so
that GNOME's shortcuts see them as they would see a real keyboard's.

    gnome_keys.py STEP...

Each STEP is one of
    tap NAME       press and release
    down NAME      press
    up NAME        release
    sleep SECONDS  wait
NAME is an evdev key name without its KEY_ prefix (LEFTMETA, TAB, H, SCROLLLOCK, ...) or a
number. The session bus is DBUS_SESSION_BUS_ADDRESS's. Exit status 0, or 2 with a message.
"""
import sys
import time

import dbus

# The evdev codes the tests need (linux/input-event-codes.h).
CODES = {
    "ESC": 1, "TAB": 15, "H": 35, "O": 24, "X": 45, "LEFTCTRL": 29, "LEFTSHIFT": 42, "A": 30, "J": 36,
    "LEFTALT": 56, "SPACE": 57, "F4": 62, "SCROLLLOCK": 70, "LEFTMETA": 125, "RETURN": 28,
    "ENTER": 28,
}


def code_of(name):
    if name.isdigit():
        return int(name)
    if name.upper() not in CODES:
        raise ValueError(f"unknown key {name}")
    return CODES[name.upper()]


def parse(words):
    steps = []
    it = iter(words)
    for word in it:
        arg = next(it, None)
        if arg is None:
            raise ValueError(f"{word} needs an argument")
        if word == "sleep":
            steps.append((word, float(arg)))
        elif word in ("tap", "down", "up"):
            steps.append((word, code_of(arg)))
        else:
            raise ValueError(f"unknown step {word}")
    return steps


def main():
    try:
        steps = parse(sys.argv[1:])
    except ValueError as e:
        print(f"gnome_keys: {e}", file=sys.stderr)
        return 2
    try:
        bus = dbus.SessionBus()
        rd = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop",
                                           "/org/gnome/Mutter/RemoteDesktop"),
                            "org.gnome.Mutter.RemoteDesktop")
        path = rd.CreateSession()
        session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                                 "org.gnome.Mutter.RemoteDesktop.Session")
        session.Start()
    except dbus.DBusException as e:
        print(f"gnome_keys: no RemoteDesktop session: {e}", file=sys.stderr)
        return 2

    def key(code, pressed):
        session.NotifyKeyboardKeycode(dbus.UInt32(code), dbus.Boolean(pressed))
        time.sleep(0.05)

    try:
        # The first press of a new session's keyboard is swallowed: a Shift tap first.
        time.sleep(0.3)
        key(CODES["LEFTSHIFT"], True)
        key(CODES["LEFTSHIFT"], False)
        time.sleep(0.3)
        for kind, value in steps:
            if kind == "sleep":
                time.sleep(value)
            elif kind == "tap":
                key(value, True)
                key(value, False)
            else:
                key(value, kind == "down")
        time.sleep(0.2)
    finally:
        try:
            session.Stop()
        except dbus.DBusException:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
