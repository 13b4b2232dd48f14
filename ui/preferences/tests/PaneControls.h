#pragma once

#include <QComboBox>
#include <QString>
#include <QTest>

#include "facetta/Checkbox.h"

namespace panes_test {

// Picks the item of that title as a person does: it becomes current and the pop-up reports it.
inline void choose(QComboBox& popUp, const QString& title) {
    const int index = popUp.findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    popUp.setCurrentIndex(index);
    Q_EMIT popUp.activated(index);
}

inline void click(facetta::Checkbox& check) {
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(8, check.height() / 2));
}

inline bool isOn(const facetta::Checkbox& check) { return check.state() == facetta::ControlStateValue::on; }

}  // namespace panes_test
