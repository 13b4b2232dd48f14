"""A status-notifier watcher that reports a host, so that tray icons export themselves as items.

RegisterStatusNotifierItem records the item's service name and announces it;
RegisteredStatusNotifierItems lists them (GetMethodCalls shows each call too). No host
exists behind it: the test reads the items' menus itself.

Parameters (JSON): "host" (false: IsStatusNotifierHostRegistered answers false).
"""

import dbus

BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {
        'IsStatusNotifierHostRegistered': dbus.Boolean(bool(parameters.get('host', True))),
        'ProtocolVersion': dbus.Int32(0),
        'RegisteredStatusNotifierItems': dbus.Array([], signature='s'),
    })
    mock.AddMethod(MAIN_IFACE, 'RegisterStatusNotifierItem', 's', '',
                   'self.register_item(args[0])')
    mock.AddMethod(MAIN_IFACE, 'RegisterStatusNotifierHost', 's', '', '')
    mock.register_item = lambda service: register_item(mock, service)


def register_item(mock, item):
    items = list(mock.Get(MAIN_IFACE, 'RegisteredStatusNotifierItems'))
    if item not in items:
        items.append(item)
        mock.Set(MAIN_IFACE, 'RegisteredStatusNotifierItems', dbus.Array(items, signature='s'))
        mock.EmitSignal(MAIN_IFACE, 'StatusNotifierItemRegistered', 's', [item])
