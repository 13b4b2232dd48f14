"""The desktop portal's OpenURI on the session bus, for the URL opener's tests.

OpenURI records its parent window, address and number of options, and answers a request path;
after Refuse() it fails as a portal that does not allow the call. Opened() gives the records, one
a line.
"""

import dbus

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.OpenURI'
SYSTEM_BUS = False
TEST_IFACE = 'com.tavrin.Test.OpenURI'


def load(mock, parameters):
    mock.opened = []
    mock.refusing = False
    mock.AddMethod(MAIN_IFACE, 'OpenURI', 'ssa{sv}', 'o', 'ret = self.open_uri(args[0], args[1], args[2])')
    mock.AddMethod(TEST_IFACE, 'Opened', '', 's', 'ret = "\\n".join(self.opened)')
    mock.AddMethod(TEST_IFACE, 'Refuse', '', '', 'self.refusing = True')
    mock.open_uri = lambda parent, uri, options: open_uri(mock, parent, uri, options)


def open_uri(mock, parent, uri, options):
    mock.opened.append('%s|%s|%d' % (parent, uri, len(options)))
    if mock.refusing:
        raise dbus.exceptions.DBusException('Not allowed to open ' + uri,
                                            name='org.freedesktop.portal.Error.NotAllowed')
    return dbus.ObjectPath('/org/freedesktop/portal/desktop/request/1_1/t1')
