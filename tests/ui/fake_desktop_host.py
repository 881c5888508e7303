#!/usr/bin/python3
"""A desktop's tray host and notification server on a test's private session bus, and the few
client calls the test makes on the program's tray item.

  fake_desktop_host.py serve RECORD      own org.kde.StatusNotifierWatcher (one host registered)
                                         and org.freedesktop.Notifications; append what arrives
                                         to RECORD as JSON lines ({"event": "ready"} first)
  fake_desktop_host.py get SERVICE PATH INTERFACE PROPERTY
                                         print a property as JSON
  fake_desktop_host.py call SERVICE PATH INTERFACE METHOD [JSON_ARG...]
                                         call a method (argument types from its introspection)
  fake_desktop_host.py menu SERVICE PATH print the top-level entries of a com.canonical.dbusmenu
                                         menu, one JSON object a line, as a host does on opening it

The bus is the one in DBUS_SESSION_BUS_ADDRESS (the test's, never a desktop's own).
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
NOTIFICATIONS = "org.freedesktop.Notifications"
PROPERTIES = "org.freedesktop.DBus.Properties"
TIMEOUT_S = 10

WATCHER_XML = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
   <arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>"""


def plain(value):
    """D-Bus values as JSON-friendly Python values."""
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, (int, float)):
        return value + 0  # drops the dbus subtype
    return value


class Recorder:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")

    def __call__(self, **entry):
        self.file.write(json.dumps(entry, sort_keys=True) + "\n")
        self.file.flush()


class Watcher(dbus.service.Object):
    def __init__(self, bus, record):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus, self.record, self.items = bus, record, []

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # A path alone names an object of the caller; otherwise the item sits at the usual path.
        name, path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        self.items.append(name + path)
        self.record(event="RegisterStatusNotifierItem", argument=str(service), sender=str(sender),
                    service=str(name), path=str(path))
        self.StatusNotifierItemRegistered(name + path)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        self.record(event="RegisterStatusNotifierHost", service=str(service))

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(WATCHER)
    def StatusNotifierHostRegistered(self):
        pass

    def properties(self):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0)}

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != WATCHER or name not in self.properties():
            raise dbus.exceptions.DBusException("no such property",
                                                name="org.freedesktop.DBus.Error.UnknownProperty")
        return self.properties()[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties() if interface == WATCHER else {}

    # Clients (Qt's among them) learn the properties from the introspection data, which
    # dbus-python does not generate for them.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return WATCHER_XML


class Notifications(dbus.service.Object):
    def __init__(self, bus, record):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.record, self.last_id = record, 0

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints,
               expire_timeout):
        self.last_id = replaces_id or self.last_id + 1
        self.record(event="Notify", app_name=str(app_name), replaces_id=int(replaces_id),
                    app_icon=str(app_icon), summary=str(summary), body=str(body),
                    actions=plain(actions), hints=sorted(str(k) for k in hints),
                    expire_timeout=int(expire_timeout), id=self.last_id)
        return self.last_id

    @dbus.service.method(NOTIFICATIONS, in_signature="u")
    def CloseNotification(self, notification_id):
        self.record(event="CloseNotification", id=int(notification_id))
        self.NotificationClosed(notification_id, 3)  # closed by a call

    @dbus.service.method(NOTIFICATIONS, out_signature="as")
    def GetCapabilities(self):
        return ["body", "actions"]

    @dbus.service.method(NOTIFICATIONS, out_signature="ssss")
    def GetServerInformation(self):
        return ("fake-desktop-host", "test", "1.0", "1.2")

    @dbus.service.signal(NOTIFICATIONS, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass

    @dbus.service.signal(NOTIFICATIONS, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass


def serve(record_path):
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    record = Recorder(record_path)
    keep = [Watcher(bus, record), Notifications(bus, record)]
    names = [dbus.service.BusName(name, bus, do_not_queue=True)
             for name in (WATCHER, NOTIFICATIONS)]
    record(event="ready")
    loop = GLib.MainLoop()
    bus.call_on_disconnection(lambda _: loop.quit())
    loop.run()
    del keep, names


def proxy(service, path):
    return dbus.SessionBus().get_object(service, path)


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "serve" and len(argv) == 3:
        serve(argv[2])
    elif command == "get" and len(argv) == 6:
        value = proxy(argv[2], argv[3]).Get(argv[4], argv[5], dbus_interface=PROPERTIES,
                                             timeout=TIMEOUT_S)
        print(json.dumps(plain(value)))
    elif command == "call" and len(argv) >= 6:
        method = proxy(argv[2], argv[3]).get_dbus_method(argv[5], argv[4])
        reply = method(*[json.loads(a) for a in argv[6:]], timeout=TIMEOUT_S)
        print(json.dumps(plain(reply)))
    elif command == "menu" and len(argv) == 4:
        menu = dbus.Interface(proxy(argv[2], argv[3]), "com.canonical.dbusmenu")
        menu.AboutToShow(0, timeout=TIMEOUT_S)
        _, (_, _, children) = menu.GetLayout(0, 1, dbus.Array([], signature="s"),
                                             timeout=TIMEOUT_S)
        for item_id, properties, _ in children:
            print(json.dumps(dict(plain(properties), id=int(item_id)), sort_keys=True))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
