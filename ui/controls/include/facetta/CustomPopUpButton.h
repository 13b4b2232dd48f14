#pragma once

#include <QComboBox>

#include "facetta/CustomPopUpButtonCell.h"

namespace facetta {

// A pop-up button drawn by its CustomPopUpButtonCell: fill, arrows and the current item's title.
// It is pressed while held or while its list is open.
class CustomPopUpButton : public QComboBox, public CellControlView {
public:
    explicit CustomPopUpButton(QWidget* parent = nullptr);
    ~CustomPopUpButton() override;

    CustomPopUpButtonCell& cell() { return cell_; }
    const CustomPopUpButtonCell& cell() const { return cell_; }
    bool isPressed() const { return held_ || listOpen_; }

    void showPopup() override;
    void hidePopup() override;

    // CellControlView: a pop-up keeps its own cursor and casts no shadow.
    QSizeF frameSize() const override { return size(); }
    QFont controlFont() const override { return font(); }
    void setNeedsDisplay() override { update(); }
    void invalidateCursorRects() override {}
    void addCursorRect(const QRectF&, const QCursor&) override {}
    void resetCursorRects() override {}
    std::optional<ControlShadow> shadow() const override { return std::nullopt; }
    void setShadow(const ControlShadow&) override {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CustomPopUpButtonCell cell_;
    bool held_ = false;
    bool listOpen_ = false;
};

}  // namespace facetta
