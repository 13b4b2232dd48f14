/*
 * Reads the recursive layout value of a D-Bus menu into a tree of entries that can be searched by
 * label. The argument is a forward-only stream, so the order of reads is fixed: id, properties,
 * then the children, each a variant holding another such structure that the same function reads.
 */
#include "testbed_desktop/DBusMenuLayout.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QVariantMap>

namespace testbed_desktop {

const DBusMenuEntry* DBusMenuEntry::find(const QString& text) const {
    // An entry is tested before its children, so a parent wins over a descendant with the same
    // label.
    if (label == text) return this;
    for (const auto& child : children) {
        if (const auto* found = child.find(text)) return found;
    }
    return nullptr;
}

DBusMenuEntry readDBusMenuLayout(const QDBusArgument& argument) {
    DBusMenuEntry entry;
    QVariantMap properties;
    argument.beginStructure();
    argument >> entry.id >> properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children.push_back(readDBusMenuLayout(qvariant_cast<QDBusArgument>(child.variant())));
    }
    argument.endArray();
    argument.endStructure();
    entry.label = properties.value(QStringLiteral("label")).toString();
    // A property missing from the map takes its default here: without "enabled" the entry counts
    // as enabled.
    entry.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
    entry.separator = properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator");
    entry.checked = properties.value(QStringLiteral("toggle-state"), 0).toInt() == 1;
    return entry;
}

}  // namespace testbed_desktop
