#pragma once

#include <QColor>
#include <QString>
#include <string_view>

#include "facetta/HoverableRowView.h"
#include "facetta/LocationRowView.h"

namespace facetta {

// The optimal-location row: its image and title, lit under the pointer and when selected.
class CustomActionRowView : public LocationRowView, public HoverableRowView {
public:
    static constexpr std::string_view kTypeName = "CustomActionRowView";

    CustomActionRowView();

    QString title;
    QColor titleColor;
    bool showsSeparator() const { return showsSeparator_; }
    // The title, the separator shown only on request.
    void setup(bool showsSeparator);

    void paint(QPainter& painter, const QRectF& rect, const PaintState& state) override;

private:
    bool showsSeparator_ = false;
};

}  // namespace facetta
