/*
 * Draws the rows of the known networks table and supplies the pop-up that edits a network's rule.
 * Paint draws the selection and, in the name column, a sign and the elided name; the rule's title
 * is left to the pop-up made by createEditor. Both sides share the editor margins and the rule
 * font, so that name and rule sit on one baseline and the column is wide enough for the longest
 * title. A choice in the pop-up goes straight to the ruleChosen_ callback with the row and the
 * title.
 */
#include "facetta/KnownNetworkDelegate.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPersistentModelIndex>
#include <algorithm>
#include <cmath>

#include "facetta/CustomPopUpButton.h"
#include "facetta/CustomPopUpButtonCell.h"
#include "facetta/Images.h"
#include "facetta/KnownNetworksModel.h"
#include "facetta/Palette.h"
#include "facetta/PopUpAdapter.h"
#include "facetta/WiFiRuleTitles.h"
#include "pantrel/FontService.h"
#include "pantrel/Geometry.h"

namespace facetta {

namespace {

constexpr double kSelectionInsetX = 2;
constexpr double kSelectionInsetY = 1;
constexpr double kSelectionRadius = 3;
constexpr double kInactiveSelectionAlpha = 0.5;
constexpr double kSignSize = 16;
constexpr double kCellPadding = 8;
// Left, top, right, bottom. The editor's geometry, the baseline and the column width all start
// from these margins, so they change together.
constexpr QMargins kEditorMargins(2, 2, 4, 2);

QFont ruleFont() {
    return pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                      pantrel::FontService::Style::regular, 12);
}

QFont nameFont() {
    return pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                      pantrel::FontService::Style::regular, 13);
}

// Where a rule's title goes in a row: the pop-up's cell's title rectangle within the editor.
QRectF ruleTitleRect(const QRect& row) {
    // The cell works in the editor's own coordinates, starting at 0,0, hence the move back by the
    // editor's corner. A row of 1000 by 26 at the origin gives an editor of 994 by 22 at 2,2.
    const QRectF editor(row.marginsRemoved(kEditorMargins));
    const CustomPopUpButtonCell cell;
    return cell.titleRect(QRectF(QPointF(), editor.size())).translated(editor.topLeft());
}

// The baseline of a text of these metrics centred vertically in the rectangle, as Qt centres one line.
qreal centredBaseline(const QRectF& rect, const QFontMetricsF& metrics) {
    // With a rectangle from 0 to 26, an ascent of 12 and a descent of 4, this is 13 - 8 + 12 = 17:
    // the text spans 5 to 21, centred on 13.
    return rect.center().y() - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
}

// The pop-up of a rule cell, with its entries kept beside it.
class RuleCellPopUp : public CustomPopUpButton {
public:
    explicit RuleCellPopUp(QWidget* parent) : CustomPopUpButton(parent), adapter(*this) {
        // The entries are set once here; setEditorData later only moves the selection among them.
        cell().wlanTableColorize();
        adapter.fill(PopUpAdapter::titled(wifiRuleTitles()));
    }
    PopUpAdapter adapter;
};

}  // namespace

QRectF knownNetworkSelectionRect(const QRectF& row) {
    return row.adjusted(kSelectionInsetX, kSelectionInsetY, -kSelectionInsetX, -kSelectionInsetY);
}

QColor knownNetworkSelectionColor(bool windowActive) {
    QColor color = pantrel::highlight(Palette::wlanTableControlColor(), 0.2);
    // Without a valid highlighted colour the plain control colour is used. The inactive alpha
    // below then replaces whatever alpha the colour had.
    if (!color.isValid()) color = Palette::wlanTableControlColor();
    if (!windowActive) color.setAlphaF(kInactiveSelectionAlpha);
    return color;
}

KnownNetworkDelegate::KnownNetworkDelegate(RuleChosen ruleChosen, QObject* parent)
    : QStyledItemDelegate(parent), ruleChosen_(std::move(ruleChosen)) {}

void KnownNetworkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected) {
        // Each cell draws its part of the row's one rounded rectangle.
        const auto* view = option.widget;
        QRectF row(option.rect);
        // The rectangle spans the whole view so that the rounded corners fall at the row's ends
        // and not at each cell's. Without a widget the cell stands for the row.
        if (view) row = QRectF(0, option.rect.top(), view->width(), option.rect.height());
        QPainterPath path;
        path.addRoundedRect(knownNetworkSelectionRect(row), kSelectionRadius, kSelectionRadius);
        // Without the clip, each cell would fill the whole row's shape, and a translucent colour
        // would build up where the fills overlap.
        painter->setClipRect(option.rect);
        painter->fillPath(path, knownNetworkSelectionColor(option.state & QStyle::State_Active));
        painter->setClipping(false);
    }
    if (index.column() == KnownNetworksModel::networkName) {
        const bool secured = index.data(KnownNetworksModel::kSecuredRole).toBool();
        const auto sign = Images::named(secured ? "secureNetwork" : "unsecureNetwork");
        const bool rightToLeft = option.direction == Qt::RightToLeft;
        QRectF signRect(0, 0, kSignSize, kSignSize);
        // From a left edge at 0 the centre is 8 + 8 = 16, so the sign covers 8 to 24 and the text
        // starts at 32. Right to left, the same steps run from the right edge.
        signRect.moveCenter(QPointF(rightToLeft ? option.rect.right() - kCellPadding - kSignSize / 2
                                                : option.rect.left() + kCellPadding + kSignSize / 2,
                                    QRectF(option.rect).center().y()));
        // A sign that can't be found is skipped, but its space stays, so names remain aligned.
        if (sign) painter->drawImage(signRect, *sign);
        QRectF textRect(option.rect);
        if (rightToLeft) {
            textRect.setRight(signRect.left() - kCellPadding);
        } else {
            textRect.setLeft(signRect.right() + kCellPadding);
        }
        painter->setPen(Palette::regularTextColor());
        painter->setFont(nameFont());
        const QFontMetricsF metrics(painter->font());
        const QString name = metrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
        // On the baseline of the rule's title beside it, though the fonts differ.
        const qreal baseline = centredBaseline(ruleTitleRect(option.rect), QFontMetricsF(ruleFont()));
        // drawText starts at the left end of the text, so right to left the start is the right
        // edge less the width of the elided name.
        const qreal x = rightToLeft ? textRect.right() - metrics.horizontalAdvance(name) : textRect.left();
        painter->drawText(QPointF(x, baseline), name);
    }
    painter->restore();
}

// Measures the longest rule title and adds what surrounds it, so the column fits each title in the
// rule font.
int KnownNetworkDelegate::ruleColumnWidth() {
    const QFontMetricsF metrics(ruleFont());
    qreal widest = 0;
    for (const auto& title : wifiRuleTitles()) widest = std::max(widest, metrics.horizontalAdvance(title));
    // What the pop-up's cell keeps beside its title: its margins and arrows.
    const QRect row(0, 0, 1000, 26);
    // The sample width of 1000 drops out as long as the cell keeps a fixed width beside its title.
    // If the title got 964 of the editor's 994, the rest would be 30; a widest title of 80.3 then
    // gives 111 after rounding up, and 117 with the side margins.
    const qreal chrome = row.marginsRemoved(kEditorMargins).width() - ruleTitleRect(row).width();
    return static_cast<int>(std::ceil(widest + chrome)) + kEditorMargins.left() + kEditorMargins.right();
}

QSize KnownNetworkDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The same height as the sample row in ruleColumnWidth; the width stays the base class's.
    size.setHeight(26);
    return size;
}

QWidget* KnownNetworkDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const {
    auto* popUp = new RuleCellPopUp(parent);
    popUp->setFont(ruleFont());
    // A persistent index follows its row while others come and go: an editor opened on row 3
    // reports row 2 once row 1 is removed. It turns invalid when its own row goes or the model is
    // reset, and the handler then does nothing.
    const QPersistentModelIndex cell(index);
    connect(popUp, &QComboBox::activated, popUp, [this, popUp, cell] {
        if (!cell.isValid() || !ruleChosen_) return;
        const auto chosen = popUp->adapter.selected();
        // With no entry selected the callback still runs, with an empty title.
        ruleChosen_(cell.row(), chosen ? std::optional(chosen->title) : std::nullopt);
    });
    return popUp;
}

void KnownNetworkDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // A title that is not among the rules leaves the pop-up with nothing selected.
    if (auto* popUp = dynamic_cast<RuleCellPopUp*>(editor))
        popUp->adapter.selectTitle(index.data().toString());
}

void KnownNetworkDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex&) const {
    editor->setGeometry(option.rect.marginsRemoved(kEditorMargins));
}

}  // namespace facetta
