/*
 * Shows the locations pane: a search box above a stack that holds either the outline or the page
 * for a search without matches, with a separator line and a dimming cover laid over them. bind
 * joins it to a LocationsViewController, which receives selection, clicks, scrolling and search
 * text and is asked before a row opens or closes. Row views are made on demand for the items of
 * the outline model, kept in rows_, and dropped as soon as the model's rows change. Before bind
 * there is no model, and much of the interface then does nothing.
 */
#include "facetta/LocationsWidget.h"

#include <QGraphicsOpacityEffect>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "facetta/AnimationHelpers.h"
#include "facetta/Box.h"
#include "facetta/ContentRegistry.h"
#include "facetta/CountryRowItem.h"
#include "facetta/CountryTableRowView.h"
#include "facetta/CustomActionRowItem.h"
#include "facetta/CustomActionRowView.h"
#include "facetta/HiddenArrowOutlineView.h"
#include "facetta/HoverableRowView.h"
#include "facetta/Images.h"
#include "facetta/Localized.h"
#include "facetta/LocationsOutlineModel.h"
#include "facetta/LocationsRowDelegate.h"
#include "facetta/LocationsViewController.h"
#include "facetta/Palette.h"
#include "facetta/RegionRowItem.h"
#include "facetta/RegionTableRowView.h"
#include "facetta/RowViewRegistration.h"
#include "facetta/SectionRowItem.h"
#include "facetta/SectionTableRowView.h"
#include "pantrel/FontService.h"
#include "pantrel/LocalizationAdapter.h"

namespace facetta {
namespace {

constexpr double kLocationsCoverRadius = 10;
constexpr QColor kLocationsCoverColor(0, 0, 0, 110);

// Initialised for its side effect: it enters a maker for this widget under the controller's type
// name, so the pane can be created without naming its class. The value itself carries no meaning.
const bool kLocationsWidgetRegistered = [] {
    ContentRegistry::shared().add(std::string(kFrameworkBundleIdentifier),
                                  std::string(LocationsViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<LocationsWidget>(); });
    return true;
}();

// Window is the role a plain widget fills its ground with, Base the one an item view uses; setting
// both lets one helper serve the pane, the outline and its viewport. A plain child widget paints
// no ground of its own without the auto-fill flag.
void paintPaneGround(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

QLabel* makePaneLabel(QWidget* parent, const QColor& color, double pixelSize) {
    auto* label = new QLabel(parent);
    // One of these labels shows what the person typed. As plain text, a phrase such as "<b>x</b>"
    // appears letter by letter instead of being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                              pantrel::FontService::Style::regular, pixelSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

LocationsWidget::LocationsWidget(QWidget* parent)
    : ControllerWidget(parent), coverOpacity_([this](double opacity) {
          // The cover is made at the end of the constructor, so the setter has to bear a call
          // before that. At opacity 0 the cover is hidden altogether and not merely painted clear.
          // The cast relies on the opacity effect being installed before cover_ is assigned.
          if (!cover_) return;
          static_cast<QGraphicsOpacityEffect*>(cover_->graphicsEffect())->setOpacity(opacity);
          cover_->setVisible(opacity > 0);
      }) {
    paintPaneGround(*this, Palette::regularBlockColor());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    searchView_ = CustomContentView::create<SearchView>(this);
    searchView_->delegate = this;
    searchView_->setupImage(Images::named(ImageName::search));
    QColor placeholder = Qt::white;
    placeholder.setAlphaF(0.5);
    searchView_->setupPlaceholder(localized("locations.search.placeholder"), placeholder);
    if (searchView_->searchBox) searchView_->searchBox->setFillColor(Qt::transparent);
    searchView_->textFieldBox->setFillColor(Qt::transparent);
    layout->addWidget(searchView_);

    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_, 1);
    outline_ = new HiddenArrowOutlineView(pages_);
    outline_->setObjectName(QString::fromUtf8(kTablePage));
    outline_->setFrameShape(QFrame::NoFrame);
    outline_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Section, country and region rows may differ in height. With uniform heights the tree would
    // measure one row and use that for all of them.
    outline_->setUniformRowHeights(false);
    paintPaneGround(*outline_, Palette::regularBlockColor());
    paintPaneGround(*outline_->viewport(), Palette::regularBlockColor());
    // Added first, so the outline is page 0 and the page without matches becomes page 1.
    // currentPage and showNoMatches count on this order.
    pages_->addWidget(outline_);

    auto* noMatches = new Box(pages_);
    noMatches->setObjectName(QString::fromUtf8(kNoMatchesPage));
    noMatches->setFillColor(Palette::regularBlockColor());
    auto* noMatchesLayout = new QVBoxLayout(noMatches);
    noMatchesLayout->setContentsMargins(24, 32, 24, 32);
    noMatchesLayout->setSpacing(12);
    noMatchesLabel_ = makePaneLabel(noMatches, Palette::regularTextColor(), 14);
    noMatchesLabel_->setText(localized("locations.no_matches"));
    auto* line = new Box(noMatches);
    line->setFixedHeight(1);
    line->setFillColor(Palette::locationBorderColor());
    // The phrase the person typed is read, not a border: secondary text, not the line's faint white.
    searchPlaceholder_ = makePaneLabel(noMatches, Palette::secondaryTextColor(), 14);
    noMatchesLayout->addWidget(noMatchesLabel_);
    noMatchesLayout->addWidget(line);
    noMatchesLayout->addWidget(searchPlaceholder_);
    // In these languages the quoted phrase comes before the text.
    pantrel::LocalizationAdapter::adaptFor(
        {pantrel::LocalizationAdapter::Language::hindi, pantrel::LocalizationAdapter::Language::turkish},
        [&] {
            // Taken out of the layout, the label remains a child of the page. Put back at index 0,
            // it changes the order from text, line, phrase to phrase, text, line.
            noMatchesLayout->removeWidget(searchPlaceholder_);
            noMatchesLayout->insertWidget(0, searchPlaceholder_);
        });
    // Added last, the stretch takes up the spare height and keeps the labels at the top of the
    // page.
    noMatchesLayout->addStretch(1);
    pages_->addWidget(noMatches);

    // The separator and the cover are in no layout, because they lie over other widgets;
    // placeOverlays positions them.
    auto* separator = new Box(this);
    separator->setFillColor(Palette::locationBorderColor());
    separator_ = separator;

    auto* cover = new Box(this);
    cover->setCornerRadius(kLocationsCoverRadius);
    cover->setFillColor(kLocationsCoverColor);
    // Clicks pass through the cover to the widgets below: it dims the pane but does not block
    // input.
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    cover->setGraphicsEffect(new QGraphicsOpacityEffect(cover));
    cover_ = cover;
    // Starts hidden. It has to come after the effect is installed and cover_ is set, as the setter
    // uses both.
    coverOpacity_.set(0);
    placeOverlays();
}

LocationsWidget::~LocationsWidget() {
    // Rows observe items that may outlive this pane; they end with the outline, before the model.
    for (auto& [item, row] : rows_) {
        if (row.view) row.view->repaint = nullptr;
    }
}

// A controller of another type leaves the pane unbound: no model is made and nothing is connected.
void LocationsWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    ControllerWidget::bind(controller);
    controller_ = std::dynamic_pointer_cast<LocationsViewController>(controller);
    if (!controller_) return;
    model_ = new LocationsOutlineModel(controller_, this);
    model_->setExpandHandler([this](const std::shared_ptr<LocationRowItem>& item, bool withChildren) {
        expandItem(item, withChildren);
    });
    // Rows are made for the positions the outline has; any change of rows makes them anew.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { dropRows(); });
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { dropRows(); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { dropRows(); });
    connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { dropRows(); });
    // The delegate draws with the row views from rowFor and takes heights from the controller. An
    // index without an item gets height 0.
    outline_->setItemDelegate(
        new LocationsRowDelegate([this](const QModelIndex& index) { return rowFor(index); },
                                 [this](const QModelIndex& index) {
                                     const auto item = model_->item(index);
                                     return item ? controller_->heightOfRow(*item) : 0.0;
                                 },
                                 outline_));
    // Set after the connections above: Qt calls slots in the order they were connected, so the old
    // row views are gone before the outline reacts to the same signal. Setting a model also gives
    // the view a new selection model, so the selection is connected only afterwards.
    outline_->setModel(model_);
    registerRowViews<CountryTableRowView, RegionTableRowView, SectionTableRowView, CustomActionRowView>(
        *outline_);
    // Rows that are not hoverable come out of the cast as null, as do indexes without a row.
    hoverTracker_ = new RowHoverTracker(*outline_, [this](const QModelIndex& index) {
        return dynamic_cast<HoverableRowView*>(rowFor(index));
    });
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Reads the selection as it now stands instead of the difference the signal carries, so an
        // emptied selection reaches the controller as null.
        const QModelIndexList selected = outline_->selectionModel()->selectedRows();
        controller_->selectionDidChange(selected.isEmpty() ? nullptr : model_->item(selected.front()));
    });
    // Connected besides the selection, because clicking a row that is already selected changes no
    // selection and would otherwise go unnoticed.
    connect(outline_, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { controller_->outlineClick(model_->item(index)); });
    connect(outline_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { controller_->clipBoundsChange(value); });
    // Comes last, so that whatever the controller does with its view at once finds the model and
    // the outline in place.
    controller_->setView(lifetime_.view());
}

std::string_view LocationsWidget::currentPage() const {
    return pages_->currentIndex() == 0 ? kTablePage : kNoMatchesPage;
}

// --- rows

LocationRowView* LocationsWidget::existingRow(const LocationRowItem* item) const {
    const auto found = rows_.find(item);
    return found == rows_.end() ? nullptr : found->second.view.data();
}

// Rows are keyed by the item and not by the index, and made the first time they are asked for. A
// null from makeRow is remembered too, until dropRows clears the map.
LocationRowView* LocationsWidget::rowFor(const QModelIndex& index) {
    if (!model_) return nullptr;
    auto item = model_->item(index);
    if (!item) return nullptr;
    if (const auto found = rows_.find(item.get()); found != rows_.end()) return found->second.view.data();
    LocationRowView* row = makeRow(item);
    rows_.emplace(item.get(), Row{item, row});
    return row;
}

// Chooses the view by the item's concrete type and gives null for an unknown one, or while the
// controller has no view model.
LocationRowView* LocationsWidget::makeRow(const std::shared_ptr<LocationRowItem>& item) {
    const auto& viewModel = controller_->locationsViewModel();
    if (!viewModel) return nullptr;
    LocationRowView* row = nullptr;
    if (auto action = std::dynamic_pointer_cast<CustomActionRowItem>(item)) {
        row = rowView(action, outline(), viewModel);
    } else if (auto section = std::dynamic_pointer_cast<SectionRowItem>(item)) {
        row = rowView(section, outline(), viewModel);
    } else if (auto region = std::dynamic_pointer_cast<RegionRowItem>(item)) {
        row = rowView(region, outline(), viewModel);
    } else if (auto country = std::dynamic_pointer_cast<CountryRowItem>(item)) {
        row = rowView(country, outline(), viewModel);
    }
    if (row == nullptr) return nullptr;
    if (auto* hoverable = dynamic_cast<HoverableRowView*>(row)) {
        // The controller is held weakly, so a row view does not keep it alive. Once it has gone,
        // hovering is allowed.
        hoverable->shouldHoverHandler = [weak = std::weak_ptr(controller_)] {
            const auto controller = weak.lock();
            return !controller || controller->shouldHoverRows();
        };
    }
    // The row view asks for a redraw through the outline's viewport. The guarded pointer turns
    // this into nothing if the viewport goes first.
    row->repaint = [viewport = QPointer<QWidget>(outline_->viewport())] {
        if (viewport) viewport->update();
    };
    return row;
}

void LocationsWidget::dropRows() {
    // A row may be the one whose click changed the rows: it goes once the event is over.
    for (auto& [item, row] : rows_) {
        if (!row.view) continue;
        // The view lives on until the event loop deletes it, so its link to the viewport is cut
        // now. The map is emptied at once, and the next rowFor makes a new view.
        row.view->repaint = nullptr;
        row.view->deleteLater();
    }
    rows_.clear();
}

// --- LocationsOutline

QAbstractItemView& LocationsWidget::itemView() { return *outline_; }

void LocationsWidget::toggleItem(const std::shared_ptr<LocationRowItem>& item) {
    if (!controller_->isItemExpandable(item)) return;
    setExpanded(item, !isItemExpanded(item), false);
}

// --- LocationsView

void LocationsWidget::reloadData() {
    if (model_) model_->reloadData();
}

void LocationsWidget::reloadRow(std::size_t index, const std::shared_ptr<LocationRowItem>& parent) {
    if (!model_) return;
    // Taking the row out and putting it back at the same index within one update makes the outline
    // build it afresh, while the number of rows ends as it began. A null parent means the top
    // level.
    model_->beginUpdates();
    model_->removeRows({index}, parent);
    model_->insertRows({index}, parent);
    model_->endUpdates();
}

// Searches the model for the item once; the overload below goes on by index. The model must exist,
// which expandItem and collapseItem check first.
void LocationsWidget::setExpanded(const std::shared_ptr<LocationRowItem>& item, bool expanded,
                                  bool withChildren) {
    setExpanded(model_->indexOf(item.get()), expanded, withChildren);
}

// By index: finding each child's index again by its item would walk the whole outline for every
// row, as after a search that opens every match.
void LocationsWidget::setExpanded(const QModelIndex& index, bool expanded, bool withChildren) {
    // An item that is not in the outline, or a row without children, ends the call here, and this
    // is also where the recursion stops. For a section with two countries of three regions each,
    // opening everything makes 1 + 2 + 6 = 9 calls, of which the six for regions return at this
    // line.
    if (!index.isValid() || !model_->hasChildren(index)) return;
    // The controller is asked only when the state would really change. A refusal leaves this row
    // as it is, yet with withChildren the rows below it are still visited.
    if (outline_->isExpanded(index) != expanded) {
        const auto item = model_->item(index);
        const bool allowed =
            expanded ? controller_->shouldExpandItem(item) : controller_->shouldCollapseItem(item);
        if (allowed) expanded ? outline_->expand(index) : outline_->collapse(index);
    }
    if (!withChildren) return;
    for (int row = 0; row < model_->rowCount(index); ++row) {
        setExpanded(model_->index(row, 0, index), expanded, true);
    }
}

// A null item stands for every top-level row. collapseItem differs here: it ignores null.
void LocationsWidget::expandItem(const std::shared_ptr<LocationRowItem>& item, bool expandChildren) {
    if (!model_) return;
    if (item) {
        setExpanded(item, true, expandChildren);
        return;
    }
    for (int row = 0; row < model_->rowCount(); ++row) {
        setExpanded(model_->index(row, 0), true, expandChildren);
    }
}

void LocationsWidget::collapseItem(const std::shared_ptr<LocationRowItem>& item, bool collapseChildren) {
    if (model_ && item) setExpanded(item, false, collapseChildren);
}

bool LocationsWidget::isItemExpanded(const std::shared_ptr<LocationRowItem>& item) const {
    if (!model_) return false;
    const QModelIndex index = model_->indexOf(item.get());
    return index.isValid() && outline_->isExpanded(index);
}

void LocationsWidget::deselectAll() { outline_->clearSelection(); }

// True when no view exists for the country, so an arrow that was never drawn does not hold the
// caller back. Otherwise the arrow is turned even on a disabled row, and the result tells whether
// the row is enabled.
bool LocationsWidget::turnCountryArrow(const std::shared_ptr<LocationRowItem>& item, bool expanded) {
    auto* row = dynamic_cast<CountryTableRowView*>(existingRow(item.get()));
    if (row == nullptr) return true;
    row->setExpanded(expanded, true);
    return row->isEnabled();
}

// Fades the cover in or out; the setter given in the constructor shows and hides it along the way.
// The callback holds a guarded pointer, since the pane may be gone by the time it runs.
void LocationsWidget::showProcessing(bool processing) {
    coverOpacity_.animate(processing ? 1 : 0, kCoverFadeDuration,
                          rawValue(MediaTimingFunction::easeInEaseOut),
                          [self = QPointer<LocationsWidget>(this)] {
                              if (self) self->update();
                          });
}

void LocationsWidget::setSearchEnabled(bool enabled) {
    if (searchView_ && searchView_->searchTextField) searchView_->searchTextField->setEnabled(enabled);
}

void LocationsWidget::showNoMatches(bool noMatches) { pages_->setCurrentIndex(noMatches ? 1 : 0); }

void LocationsWidget::setSearchPlaceholder(const std::string& text) {
    searchPlaceholder_->setText(QString::fromStdString(text));
}

void LocationsWidget::setSeparatorHidden(bool hidden) { separator_->setHidden(hidden); }

// In the scroll bar's own units, the same that clipBoundsChange receives.
double LocationsWidget::scrollOffset() const { return outline_->verticalScrollBar()->value(); }

// Text typed before bind is not kept: without a controller the phrase is dropped.
void LocationsWidget::searchPhraseDidChange(SearchView&, const QString& phrase) {
    if (controller_) controller_->searchPhraseDidChange(phrase.toStdString());
}

void LocationsWidget::resizeEvent(QResizeEvent* event) {
    ControllerWidget::resizeEvent(event);
    placeOverlays();
}

// Relies on the search box, the separator and the cover existing, so the constructor calls it
// last; each resize calls it again because no layout moves the overlays.
void LocationsWidget::placeOverlays() {
    // The line sits just under the search box, over the list's top edge.
    const int top = searchView_->sizeHint().height();
    // QRect::bottom is the last row inside the rectangle, hence the + 1: a box at y 0 with height
    // 44 has bottom 43, and the line is drawn at 44. The size hint is the lower bound, for a box
    // that the layout has not yet given its height.
    separator_->setGeometry(0, std::max(top, searchView_->geometry().bottom() + 1), width(), 1);
    separator_->raise();
    cover_->setGeometry(rect());
    // Raised after the separator, so that the cover dims the line as well.
    cover_->raise();
}

}  // namespace facetta
