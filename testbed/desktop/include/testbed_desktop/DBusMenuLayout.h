#pragma once

#include <QString>
#include <vector>

class QDBusArgument;

namespace testbed_desktop {

// One entry of a menu exported over com.canonical.dbusmenu, as a tray host reads it from the
// reply of GetLayout.
struct DBusMenuEntry {
    int id = 0;
    QString label;
    bool enabled = true;
    bool separator = false;
    bool checked = false;  // a check mark or radio entry that is on
    std::vector<DBusMenuEntry> children;

    // This entry or the first below it with that label; none when there is none.
    const DBusMenuEntry* find(const QString& text) const;
};

// The layout argument of a GetLayout reply, with every level below it.
DBusMenuEntry readDBusMenuLayout(const QDBusArgument& argument);

}  // namespace testbed_desktop
