/*
 * Tracks which row of an item view lies under the pointer and passes hovering on to that row's
 * state object. Mouse moves and leaving go through moveTo(); scrolling, resizing, showing and
 * model changes go through retest(), because they can shift rows beneath a still pointer. Both set
 * tracked_, inform the rows concerned and repaint them. The state object itself decides, by its
 * enabled flag and handler, whether it becomes hovered.
 */
#include "facetta/HoverableRowView.h"

#include <QAbstractItemModel>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace facetta {

void HoverableRowView::setHovered(bool hovered) {
    isHovered_ = hovered;
    if (needsDisplay) needsDisplay();
}

// Disabling drops the hover at once. Enabling does not bring it back; that waits for the next
// enter or retest.
void HoverableRowView::setEnabled(bool enabled) {
    isEnabled_ = enabled;
    if (!enabled) setHovered(false);
}

void HoverableRowView::validateHover(const std::function<bool()>& pointerInside) {
    if (!isEnabled_) return;
    // The pointer is looked at only when the handler allows hovering.
    setHovered((!shouldHoverHandler || shouldHoverHandler()) && pointerInside());
}

void HoverableRowView::mouseEntered() {
    // No handler means hovering is allowed. A refusal sets the state to false rather than leaving
    // it as it was.
    if (isEnabled_) setHovered(!shouldHoverHandler || shouldHoverHandler());
}

void HoverableRowView::mouseExited() { setHovered(false); }

// The viewport is remembered apart from the view, so eventFilter() can compare pointers without
// calling into a view that is being destroyed.
RowHoverTracker::RowHoverTracker(QAbstractItemView& view, RowLookup rowFor)
    : QObject(&view), view_(view), viewport_(view.viewport()), rowFor_(std::move(rowFor)) {
    // Without tracking, Qt sends mouse moves only while a button is held.
    view_.viewport()->setMouseTracking(true);
    view_.viewport()->installEventFilter(this);
    view_.installEventFilter(this);
    for (QScrollBar* bar : {view_.verticalScrollBar(), view_.horizontalScrollBar()}) {
        QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { retest(); });
    }
    watchModel();
}

void RowHoverTracker::watchModel() {
    for (auto& connection : modelConnections_) QObject::disconnect(connection);
    QAbstractItemModel* model = view_.model();
    if (model == nullptr) return;
    const auto again = [this] { retest(); };
    modelConnections_[0] = QObject::connect(model, &QAbstractItemModel::modelReset, this, again);
    modelConnections_[1] = QObject::connect(model, &QAbstractItemModel::layoutChanged, this, again);
    modelConnections_[2] = QObject::connect(model, &QAbstractItemModel::rowsInserted, this, again);
    modelConnections_[3] = QObject::connect(model, &QAbstractItemModel::rowsRemoved, this, again);
    modelConnections_[4] = QObject::connect(model, &QAbstractItemModel::rowsMoved, this, again);
    // Dropping the connections lets retest() see that no model is watched and attach to the next
    // one.
    modelConnections_[5] = QObject::connect(model, &QObject::destroyed, this, [this] {
        for (auto& connection : modelConnections_) QObject::disconnect(connection);
    });
}

bool RowHoverTracker::eventFilter(QObject* watched, QEvent* event) {
    // While the view is destroyed its children still send events; by then it is no item view.
    if (watched == nullptr || (watched != viewport_ && watched != &view_) ||
        qobject_cast<QAbstractItemView*>(viewport_ ? viewport_->parentWidget() : nullptr) != &view_) {
        return QObject::eventFilter(watched, event);
    }
    if (watched == viewport_) {
        const bool active = view_.window()->isActiveWindow();
        switch (event->type()) {
            case QEvent::MouseMove:
                if (active) moveTo(rowAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
                break;
            case QEvent::Leave:
                if (active) moveTo({});
                break;
            case QEvent::Resize: retest(); break;
            default: break;
        }
    } else if (watched == &view_ && event->type() == QEvent::Show) {
        retest();
    }
    return QObject::eventFilter(watched, event);
}

QModelIndex RowHoverTracker::rowAt(const QPoint& viewportPoint) const {
    const QModelIndex index = view_.indexAt(viewportPoint);
    // A row is known by its column 0 index, so crossing from cell to cell within it is no change
    // of row.
    return index.isValid() ? index.siblingAtColumn(0) : QModelIndex();
}

QModelIndex RowHoverTracker::rowUnderPointer() const {
    const QWidget* viewport = view_.viewport();
    const QPoint point = viewport->mapFromGlobal(QCursor::pos());
    if (!viewport->isVisible() || !viewport->rect().contains(point)) return {};
    return rowAt(point);
}

QRect RowHoverTracker::rowRect(const QModelIndex& row) const {
    const QRect cell = view_.visualRect(row);
    // Stretches the cell across the viewport: a cell at y 40, 20 high, in a viewport 300 wide
    // gives 0, 40, 300, 20.
    return {0, cell.y(), view_.viewport()->width(), cell.height()};
}

bool RowHoverTracker::pointerInside(const QModelIndex& row) const {
    const QWidget* viewport = view_.viewport();
    return viewport->isVisible() && rowRect(row).contains(viewport->mapFromGlobal(QCursor::pos()));
}

void RowHoverTracker::repaint(const QModelIndex& row) const {
    if (row.isValid()) view_.viewport()->update(rowRect(row));
}

void RowHoverTracker::moveTo(const QModelIndex& row) {
    if (row == tracked_) return;
    const QModelIndex left = tracked_;
    // Set before the rows are told, so a nested moveTo() for the same row returns at once.
    tracked_ = row;
    if (left.isValid()) {
        if (HoverableRowView* state = rowFor_(left)) state->mouseExited();
        repaint(left);
    }
    if (row.isValid()) {
        if (HoverableRowView* state = rowFor_(row)) state->mouseEntered();
        repaint(row);
    }
}

void RowHoverTracker::retest() {
    // A model set after construction is picked up here.
    if (view_.model() != nullptr && !modelConnections_[0]) watchModel();
    const QModelIndex under = rowUnderPointer();
    const QModelIndex before = tracked_;
    tracked_ = under;
    for (const QModelIndex& row : {before, under}) {
        if (!row.isValid()) continue;
        // Unlike in moveTo(), an unchanged row is told as well, since it may have shifted. When
        // both rows are the same, the break below keeps it from being told twice.
        if (HoverableRowView* state = rowFor_(row)) state->updateTrackingAreas([this, row] { return pointerInside(row); });
        repaint(row);
        if (before == under) break;
    }
}

}  // namespace facetta
