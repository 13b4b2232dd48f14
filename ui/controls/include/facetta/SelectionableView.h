#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

#include "facetta/LayerCanvas.h"

namespace facetta {

// A container of rows that paints one highlight behind them (Qt paints a widget before its
// children): it slides from row to row and fades in or out over a row with a mask that grows
// from the row's outline or shrinks back to it.
class SelectionableView : public LayerWidget {
public:
    explicit SelectionableView(QWidget* parent = nullptr);

    double duration = 0.2;
    double margin = 8;

    // Both do nothing, and never call the completion, for a widget that is not a direct child.
    void move(QWidget* row, std::function<void()> completion = {});
    void makeHidden(bool hidden, QWidget* row, std::function<void()> completion = {});

    // The highlight, made on first use.
    const std::shared_ptr<platform::Layer>& shape();
    // A row's frame origin, y-up in this view.
    QPointF framePosition(const QWidget& row) const;

protected:
    void updateLayer() override;

private:
    std::shared_ptr<platform::Layer> shape_;
};

}  // namespace facetta
