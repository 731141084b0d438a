// KDE's global shortcuts held off while JOX holds the child. KDE's shortcut daemon
// (kglobalaccel, on the session bus) is asked to block every global shortcut it keeps when
// the hold starts, and to let them go again when it ends. Where no session bus can be
// reached, or nobody owns the daemon's name, nothing happens and nothing is said; the
// daemon is never started for us (a GNOME session with KDE's libraries installed would
// otherwise get it). Nothing is waited for: each request is written and the run goes on.
//
// A crash cannot let them go (the daemon keeps them blocked until the session ends or
// something else lets them go); every other end goes through release().
//
// KWin's own shortcuts ask no daemon: on X11 its tap of Super (the launcher) comes from
// XInput2 raw events, which no grab stops, and only a window rule in the user's KWin settings
// ("ignore global shortcuts" for JOX's window class, kwin_rule.h) holds it off. Once jox has
// added that rule, reconfigure_kwin() asks KWin to read its settings again, on the same
// connection and in the same way (nothing started, nothing waited for).
#pragma once

#include <memory>

struct DBusConnection;
struct DBusMessage;

namespace desktop {

class KdeShortcuts {
  public:
    KdeShortcuts() = default;
    ~KdeShortcuts();
    KdeShortcuts(const KdeShortcuts&) = delete;
    KdeShortcuts& operator=(const KdeShortcuts&) = delete;

    // Ask for the block (once; again only after release()).
    void block();
    // Let the shortcuts go, if they were blocked.
    void release();
    // Ask KWin to read its settings (its window rules) again.
    void reconfigure_kwin();

  private:
    struct Close {
        void operator()(DBusConnection* c) const;
    };
    bool ask(bool block);
    // The bus, looked for once a run; null when there is none.
    DBusConnection* bus();
    // A message sent at once (taken), with no reply asked for.
    bool send(DBusMessage* m);

    std::unique_ptr<DBusConnection, Close> bus_;
    bool blocked_ = false;
    bool tried_ = false;  // the bus was looked for (once a run)
};

}  // namespace desktop
