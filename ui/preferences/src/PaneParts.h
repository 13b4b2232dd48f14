#pragma once

#include <QString>
#include <memory>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace facetta {

class Checkbox;
class CustomPopUpButton;
class PopUpAdapter;

// The parts every preference pane is built from, in one look: the drawer's ground, a bold title,
// check boxes with a wrapped description under them, captions and pop-ups.
namespace pane_parts {

void paintGround(QWidget& pane);
QVBoxLayout* makeColumn(QWidget& pane);
QLabel* makeTitle(QWidget* parent, const QString& text);
QLabel* makeCaption(QWidget* parent, const QString& text);
QLabel* makeDescription(QWidget* parent, const QString& text);
// The description under a check box: it dims with the box while the box is disabled, as the box
// dims its own title, so that a row reads as one.
QLabel* makeDescription(QWidget* parent, const QString& text, Checkbox& describing);
Checkbox* makeCheck(QWidget* parent, const QString& title);
CustomPopUpButton* makePopUp(QWidget* parent);
// A caption and a pop-up under it, added to the pane's column; the adapter fills the pop-up.
std::unique_ptr<PopUpAdapter> addCaptionedPopUp(QWidget& pane, QVBoxLayout& column, const QString& caption);

}  // namespace pane_parts
}  // namespace facetta
