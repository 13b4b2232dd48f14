#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <string_view>

#include "facetta/LocationRowView.h"

namespace facetta {

// A section header: its icon and title on a coloured band, a thin line above and below.
class SectionTableRowView : public LocationRowView {
public:
    static constexpr std::string_view kTypeName = "SectionTableRowView";

    QColor fillColor = Qt::white;
    QImage icon;
    QString title;
    QColor titleColor;

    const QColor& borderColor() const { return borderColor_; }
    // The colour of both lines.
    void setBorderColor(const QColor& color) { borderColor_ = color; }

    void paint(QPainter& painter, const QRectF& rect, const PaintState& state) override;

private:
    QColor borderColor_ = Qt::transparent;
};

}  // namespace facetta
