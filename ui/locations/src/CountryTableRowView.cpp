/*
 * Draws a country row and handles clicks on its disclosure arrow, leaving other mouse input to the
 * starred base row. The setup methods store what to show and ask for a repaint where needed, and
 * paint reads that state. Parts are laid out left to right and mirrored by placed, and hit testing
 * uses the same arrow rectangle as painting, so the two must change together.
 */
#include "facetta/CountryTableRowView.h"

#include <QPainter>
#include <QPainterPath>
#include <numbers>

#include "LocationRowDrawing.h"
#include "facetta/AnimationHelpers.h"
#include "facetta/CountryRowItem.h"
#include "pantrel/LocalizationAdapter.h"

namespace facetta {
namespace {

using namespace location_rows;

constexpr double kFlagCornerRadius = 2;
constexpr double kDisabledOpacity = 0.5;

// Initialising this constant performs the registration while the library loads; the value itself
// carries no information.
const bool kCountryRowRegistered = registerRowContent<CountryTableRowView>();

}  // namespace

// Each new angle requests a repaint, which is what makes the turn of the arrow visible.
CountryTableRowView::CountryTableRowView() : arrowAngle_([this](double) { askRepaint(); }) {}

CountryTableRowView::~CountryTableRowView() = default;

void CountryTableRowView::setup(const std::shared_ptr<CountryRowItem>& item, bool showsSeparator,
                                bool isExpanded, std::function<void(bool)> action) {
    countryName_ = QString::fromStdString(item->name());
    setShowsSeparator(showsSeparator);
    starAction = std::move(action);
    // Not animated, so a row made for a country that is already open shows its arrow turned from
    // the first paint.
    setExpanded(isExpanded, false);
    observe(item);
    setEnabled(item->isEnabled());
    // An item without an icon leaves the previous flag_ in place.
    if (item->icon()) flag_ = *item->icon();
}

void CountryTableRowView::setupLocation(bool hasSeveralRegions, const QString& name) {
    showsArrow_ = hasSeveralRegions;
    // The second text line appears for a named single location; with several regions the arrow
    // takes its role.
    showsLocation_ = !hasSeveralRegions && !name.isEmpty();
    locationName_ = name;
    askRepaint();
}

void CountryTableRowView::setExpanded(bool expanded, bool animated) {
    lastExpanded_ = expanded;
    // The sign depends on the reading direction because paint mirrors the image in one direction
    // only.
    const double angle =
        pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded() ? -kExpandedAngle : kExpandedAngle;
    const double target = expanded ? angle : 0;
    if (animated) {
        arrowAngle_.animate(target, kTurnDuration, rawValue(MediaTimingFunction::easeOut));
    } else {
        arrowAngle_.set(target);
    }
    askRepaint();
}

void CountryTableRowView::arrowClick() {
    // Passes the state last given to setExpanded and does not flip it; the arrow turns once
    // setExpanded is called again.
    if (arrowAction) arrowAction(lastExpanded_);
}

void CountryTableRowView::setEnabled(bool enabled) {
    StarredRowView::setEnabled(enabled);
    askRepaint();
}

bool CountryTableRowView::mouseEvent(bool release, const QPointF& at, const QSizeF& size, bool rightToLeft) {
    const QRectF row(QPointF(0, 0), size);
    const bool onArrow = showsArrow_ && placed(row, arrowRect(row), rightToLeft).contains(at);
    // Remembers where the press began. A press on the arrow released over the star gives onArrow
    // false and pressedOnArrow_ true, so there is no click and the star never sees that release.
    if (!release) pressedOnArrow_ = onArrow;
    if (onArrow || pressedOnArrow_) {
        const bool click = release && onArrow && pressedOnArrow_;
        // Cleared before the action runs, and no member is touched after it, so the action may
        // change or replace the row.
        if (release) pressedOnArrow_ = false;
        if (click) arrowClick();
        return onArrow;
    }
    return StarredRowView::mouseEvent(release, at, size, rightToLeft);
}

void CountryTableRowView::paint(QPainter& painter, const QRectF& rect, const PaintState& state) {
    paintRowBase(painter, rect, state);
    const bool rtl = state.rightToLeft;
    const double faded = isEnabled() ? 1.0 : kDisabledOpacity;
    painter.save();
    painter.setOpacity(faded);
    if (!flag_.isNull()) {
        const QRectF flagRect =
            placed(rect, QRectF(kLeadingInset, (rect.height() - 22.5) / 2, kFlagWidth, 22.5), rtl);
        QPainterPath rounded;
        rounded.addRoundedRect(flagRect, kFlagCornerRadius, kFlagCornerRadius);
        painter.save();
        painter.setClipPath(rounded, Qt::IntersectClip);
        paintImage(painter, flag_, flagRect);
        painter.restore();
    }
    // Text stops 8 points before the next trailing part: the quality indicator when a location
    // line is shown, otherwise the star.
    const double textEnd = (showsLocation_ ? qualityRect(rect, true).left() : starRect(rect).left()) - 8;
    const QRectF text(kTextStart, 0, textEnd - kTextStart, rect.height());
    if (showsLocation_) {
        // In a row 44 high the name gets 4 to 24 and the location 20 to 40, which centres them at
        // 14 and 30.
        paintText(painter, countryName_, placed(rect, text.adjusted(0, 4, 0, -rect.height() / 2 + 2), rtl),
                  textColor, 14, false, rtl);
        QColor dim = textColor;
        dim.setAlphaF(dim.alphaF() * 0.7);
        paintText(painter, locationName_, placed(rect, text.adjusted(0, rect.height() / 2 - 2, 0, -4), rtl),
                  dim, 12, false, rtl);
    } else {
        paintText(painter, countryName_, placed(rect, text, rtl), textColor, 14, false, rtl);
    }
    if (qualityShown()) paintQuality(painter, rect, state);
    if (showsArrow_) {
        const QImage& arrow = rowImage(ImageName::locationDisclosure);
        const QRectF where = placed(rect, arrowRect(rect), rtl);
        painter.save();
        painter.translate(where.center());
        // The image points back, to the leading side: closed, the chevron points forward, into
        // the reading direction, and opens downwards. Left to right the turned image is mirrored
        // (so the y-up angle reads as in the painter's y-down coordinates); right to left the
        // image points forward as drawn and its negative angle, read y-down, opens it downwards.
        const double degrees = arrowAngle_.value() * 180 / std::numbers::pi;
        if (rtl) {
            painter.rotate(degrees);
        } else {
            painter.scale(-1, 1);
            painter.rotate(-degrees);
        }
        // The origin now lies at the arrow's centre, so the image is drawn around it and turns in
        // place.
        paintImage(painter, arrow,
                   QRectF(-where.width() / 2, -where.height() / 2, where.width(), where.height()));
        painter.restore();
    }
    painter.restore();
    // The star keeps its own alpha; a disabled country's star is disabled, not faded.
    paintStar(painter, rect, state);
}

}  // namespace facetta
