#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace facetta {

class Checkbox;
class CustomPopUpButton;

// The parts every preference pane is built from, in one look: the drawer's ground, a bold title,
// check boxes with a wrapped description under them, captions and pop-ups.
namespace pane_parts {

void paintGround(QWidget& pane);
QVBoxLayout* makeColumn(QWidget& pane);
QLabel* makeTitle(QWidget* parent, const QString& text);
QLabel* makeCaption(QWidget* parent, const QString& text);
QLabel* makeDescription(QWidget* parent, const QString& text);
Checkbox* makeCheck(QWidget* parent, const QString& title);
CustomPopUpButton* makePopUp(QWidget* parent);

}  // namespace pane_parts
}  // namespace facetta
