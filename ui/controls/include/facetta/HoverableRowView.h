#pragma once

#include <QAbstractItemView>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <functional>

#include "facetta/CellProtocols.h"

namespace facetta {

// The hover state of one list row, without a widget (rows are painted by delegates): whether the
// pointer is over it, whether it may be (a veto handler), and whether it is enabled. Subclasses
// react to hover in `setHovered`; every change of hover in here goes through it.
class HoverableRowView : public Hoverable {
public:
    // Asked before the row becomes hovered; yes unless set.
    std::function<bool()> shouldHoverHandler = [] { return true; };
    // Redraws the row; set by what paints it.
    std::function<void()> needsDisplay;

    bool isHovered() const override { return isHovered_; }
    // Stores the value, then asks for a redraw.
    void setHovered(bool hovered) override;

    bool isEnabled() const { return isEnabled_; }
    // Disabling also ends the hover.
    virtual void setEnabled(bool enabled);

    // Enabled: hovered when the handler allows it and the pointer is over the row (asked only
    // then). Disabled: nothing changes.
    virtual void validateHover(const std::function<bool()>& pointerInside);

    // What the pointer does: entering hovers an enabled row the handler allows; leaving always
    // ends the hover; a fresh look at the pointer (after scrolling, resizing, showing) validates.
    virtual void mouseEntered();
    virtual void mouseExited();
    void updateTrackingAreas(const std::function<bool()>& pointerInside) { validateHover(pointerInside); }

private:
    bool isHovered_ = false;
    bool isEnabled_ = true;
};

// Feeds the hover rows of an item view from its viewport: the row under the pointer is entered and
// left as the pointer moves, only while the view's window is active; the rows are looked at again
// when the view scrolls, is resized or shown, and when its model resets or changes its rows.
class RowHoverTracker : public QObject {
public:
    using RowLookup = std::function<HoverableRowView*(const QModelIndex& row)>;

    RowHoverTracker(QAbstractItemView& view, RowLookup rowFor);

    // The row the pointer was last found over (column 0), invalid when none.
    QModelIndex trackedRow() const { return tracked_; }
    // Looks at the pointer again for the tracked row and the one under the pointer.
    void retest();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QModelIndex rowAt(const QPoint& viewportPoint) const;
    QModelIndex rowUnderPointer() const;
    bool pointerInside(const QModelIndex& row) const;
    QRect rowRect(const QModelIndex& row) const;
    void moveTo(const QModelIndex& row);
    void repaint(const QModelIndex& row) const;
    void watchModel();

    QAbstractItemView& view_;
    QPointer<QWidget> viewport_;
    RowLookup rowFor_;
    QPersistentModelIndex tracked_;
    QMetaObject::Connection modelConnections_[6];
};

}  // namespace facetta
