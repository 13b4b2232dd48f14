#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <string_view>

#include "facetta/StarredRowView.h"

namespace facetta {

class CountryRowItem;

// A country: flag, name, for a one-region country also the region's name and quality; the star
// and, for several regions, the arrow that turns a quarter while the country is open.
class CountryTableRowView : public StarredRowView {
public:
    static constexpr std::string_view kTypeName = "CountryTableRowView";
    // The quarter turn, y-up; the other way right to left.
    static constexpr double kExpandedAngle = 1.5707963267948966;
    static constexpr double kTurnDuration = 0.1;

    CountryTableRowView();
    ~CountryTableRowView() override;

    // Called with the arrow's state after an arrow click.
    std::function<void(bool)> arrowAction;
    QColor textColor;

    // Name, separator, arrow, the observed item, the enabled state and the flag (corners rounded).
    void setup(const std::shared_ptr<CountryRowItem>& item, bool showsSeparator, bool isExpanded,
               std::function<void(bool)> starAction);
    // The arrow and the region's name for one region; the name hidden when empty.
    void setupLocation(bool hasSeveralRegions, const QString& name);
    void setFlag(const QImage& flag) { flag_ = flag; }

    bool lastExpanded() const { return lastExpanded_; }
    void setExpanded(bool expanded, bool animated);
    // The arrow's turn as it shows now, y-up.
    double arrowAngle() const { return arrowAngle_.value(); }
    bool showsArrow() const { return showsArrow_; }
    bool showsLocation() const { return showsLocation_; }
    const QString& countryName() const { return countryName_; }
    const QString& locationName() const { return locationName_; }
    const QImage& flag() const { return flag_; }
    void arrowClick();

    void setEnabled(bool enabled) override;

    void paint(QPainter& painter, const QRectF& rect, const PaintState& state) override;
    bool mouseEvent(bool release, const QPointF& at, const QSizeF& size, bool rightToLeft) override;

private:
    QString countryName_;
    QString locationName_;
    QImage flag_;
    bool showsArrow_ = false;
    bool showsLocation_ = false;
    bool lastExpanded_ = false;
    bool pressedOnArrow_ = false;
    platform::AnimatedValue arrowAngle_;
};

}  // namespace facetta
