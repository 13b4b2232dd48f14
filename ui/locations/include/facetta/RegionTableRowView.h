#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <string_view>

#include "facetta/StarredRowView.h"

namespace facetta {

class RegionRowItem;

// A region under its country: the pin (a double-VPN region its double flag), the name, the
// quality and the star.
class RegionTableRowView : public StarredRowView {
public:
    static constexpr std::string_view kTypeName = "RegionTableRowView";

    RegionTableRowView();
    ~RegionTableRowView() override;

    QColor textColor;

    // The observed item, name, image, star action and separator.
    void setup(const std::shared_ptr<RegionRowItem>& item, bool showsSeparator,
               std::function<void(bool)> starAction);

    const QString& name() const { return name_; }
    const QImage& image() const { return image_; }

    void paint(QPainter& painter, const QRectF& rect, const PaintState& state) override;

    // Where a region row's icon (the pin, or a double flag twice as wide) and its name go, left to
    // right: the icons end on one line and every name starts on one line after them.
    struct Places {
        QRectF icon;
        double textStart;
    };
    static Places places(const QRectF& row, bool doubleFlag);

private:
    QString name_;
    QImage image_;
};

}  // namespace facetta
