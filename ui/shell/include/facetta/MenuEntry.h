#pragma once

#include <QImage>
#include <QString>
#include <any>
#include <optional>
#include <vector>

namespace facetta {

// One entry of a menu as its controller builds it, without widgets. An entry with a payload is
// a choice: choosing it calls its menu's handler with the entry. A submenu, even an empty one,
// makes the entry open it.
struct MenuEntry {
    QString title;
    bool enabled = true;
    bool checked = false;
    bool separator = false;
    bool header = false;
    std::optional<QImage> icon;
    // The icon is a shape in one colour (an interface image, not a flag): whatever shows the
    // entry draws it in its own text colour, so it reads on light and dark menus alike.
    bool templateIcon = false;
    // The icon's colour is what the entry says (a state's dot): it keeps it while disabled.
    bool iconKeepsColour = false;
    std::optional<std::vector<MenuEntry>> submenu;
    std::any payload;

    static MenuEntry makeSeparator() {
        MenuEntry entry;
        entry.separator = true;
        return entry;
    }
};

}  // namespace facetta
