#include "host/desktop/kde_shortcuts.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace desktop {

namespace {

// The session bus as its clients find it: DBUS_SESSION_BUS_ADDRESS, else the bus socket in
// the user's runtime directory; empty when neither is there. (libdbus's own look-up would
// fall back to starting a bus of its own.)
std::string session_bus_address() {
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a != nullptr && *a != '\0') {
        return a;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return {};
    const std::string path = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    char* escaped = dbus_address_escape_value(path.c_str());
    if (escaped == nullptr) return {};
    std::string address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

// Our own connection to the bus, or null. The bus's greeting (Hello) is sent but its answer
// is not waited for: the bus handles our requests after it, in order, and a bus that never
// answers costs nothing.
DBusConnection* connect(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (c == nullptr) return nullptr;
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    DBusMessage* hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                      DBUS_INTERFACE_DBUS, "Hello");
    if (hello == nullptr || dbus_connection_send(c, hello, nullptr) == FALSE) {
        if (hello != nullptr) dbus_message_unref(hello);
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return nullptr;
    }
    dbus_message_unref(hello);
    return c;
}

}  // namespace

void KdeShortcuts::Close::operator()(DBusConnection* c) const {
    dbus_connection_close(c);
    dbus_connection_unref(c);
}

KdeShortcuts::~KdeShortcuts() {
    release();
}

void KdeShortcuts::block() {
    if (blocked_) return;
    blocked_ = ask(true);
}

void KdeShortcuts::release() {
    if (!blocked_) return;
    blocked_ = false;
    ask(false);
}

void KdeShortcuts::reconfigure_kwin() {
    if (bus() == nullptr) return;
    send(dbus_message_new_method_call("org.kde.KWin", "/KWin", "org.kde.KWin", "reconfigure"));
}

DBusConnection* KdeShortcuts::bus() {
    if (!tried_) {
        tried_ = true;
        if (const std::string address = session_bus_address(); !address.empty()) {
            bus_.reset(connect(address));
        }
    }
    if (bus_ != nullptr && dbus_connection_get_is_connected(bus_.get()) == FALSE) bus_.reset();
    return bus_.get();
}

// blockGlobalShortcuts(on) to KDE's shortcut daemon.
bool KdeShortcuts::ask(bool on) {
    if (bus() == nullptr) return false;
    DBusMessage* m = dbus_message_new_method_call("org.kde.kglobalaccel", "/kglobalaccel",
                                                  "org.kde.KGlobalAccel", "blockGlobalShortcuts");
    if (m == nullptr) return false;
    dbus_bool_t value = on ? TRUE : FALSE;
    if (dbus_message_append_args(m, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID) == FALSE) {
        dbus_message_unref(m);
        return false;
    }
    return send(m);
}

// `m` (taken) written out at once; no answer is asked for, and the bus is told not to start
// its receiver for it.
bool KdeShortcuts::send(DBusMessage* m) {
    if (m == nullptr) return false;
    dbus_message_set_no_reply(m, TRUE);
    dbus_message_set_auto_start(m, FALSE);
    const bool sent = dbus_connection_send(bus_.get(), m, nullptr) != FALSE;
    dbus_message_unref(m);
    if (sent) dbus_connection_flush(bus_.get());
    return sent;
}

}  // namespace desktop
