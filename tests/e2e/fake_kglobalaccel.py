#!/usr/bin/python3
"""KDE's shortcut daemon and KWin as far as jox speaks to them: owns org.kde.kglobalaccel and
org.kde.KWin on the session bus (DBUS_SESSION_BUS_ADDRESS) and writes one line to LOG for each
call, as it comes: "block true" or "block false" for blockGlobalShortcuts, "reconfigure" for
KWin's reconfigure.

    fake_kglobalaccel.py LOG

Prints "ready" once the name is owned; runs until killed.
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib


class KGlobalAccel(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/kglobalaccel")
        self.log = log

    @dbus.service.method("org.kde.KGlobalAccel", in_signature="b", out_signature="")
    def blockGlobalShortcuts(self, block):
        with open(self.log, "a") as f:
            f.write("block true\n" if block else "block false\n")


class KWin(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/KWin")
        self.log = log

    @dbus.service.method("org.kde.KWin", in_signature="", out_signature="")
    def reconfigure(self):
        with open(self.log, "a") as f:
            f.write("reconfigure\n")


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName("org.kde.kglobalaccel", bus, do_not_queue=True)
    daemon = KGlobalAccel(bus, sys.argv[1])
    kwin_name = dbus.service.BusName("org.kde.KWin", bus, do_not_queue=True)
    kwin = KWin(bus, sys.argv[1])
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, daemon, kwin_name, kwin
    return 0


if __name__ == "__main__":
    sys.exit(main())
