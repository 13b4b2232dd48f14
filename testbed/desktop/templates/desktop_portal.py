"""The desktop portal's settings, for the appearance tests: Read answers the colour scheme.

Parameters (JSON): "scheme" (the number to answer), "nested" (true: a variant inside the variant,
as older portals answer), "missing" (true: Read fails as for an unknown key).
"""

import dbus

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Settings'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.scheme = int(parameters.get('scheme', 0))
    mock.nested = bool(parameters.get('nested', False))
    mock.missing = bool(parameters.get('missing', False))
    mock.AddMethod(MAIN_IFACE, 'Read', 'ss', 'v', 'ret = self.read_setting(args[0], args[1])')
    mock.read_setting = lambda name_space, key: read_setting(mock, name_space, key)


def read_setting(mock, name_space, key):
    if mock.missing or name_space != 'org.freedesktop.appearance' or key != 'color-scheme':
        raise dbus.exceptions.DBusException('Requested setting not found',
                                            name='org.freedesktop.portal.Error.NotFound')
    return dbus.UInt32(mock.scheme, variant_level=2 if mock.nested else 1)
