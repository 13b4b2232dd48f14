#pragma once

#include <QObject>
#include <memory>

namespace views_test {

// Contents of the library's views as a screen's would build them, for tests and the gallery. Each
// takes its view as owner and sets its outlets.

// A titled field 240 × 80: the box at y 30, 40 high, its field inside, the title over the field.
std::unique_ptr<QObject> titledFieldContent(QObject* owner);
// A search view 200 × 40: the search box, the field's box with the magnifier and the field.
std::unique_ptr<QObject> searchContent(QObject* owner);
// An error box, with or without its text.
std::unique_ptr<QObject> errorBoxContent(QObject* owner, bool withText);
// A drawer tooltip 150 × 30 whose leading part is 30 wide: a box over it all, the text after it.
std::unique_ptr<QObject> tooltipContent(QObject* owner);

}  // namespace views_test
