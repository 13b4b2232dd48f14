/*
 * Builds the advanced pane from Qt widgets and serves as the view its controller fills. The
 * constructor lays out the switch, the two rule pop-ups, the networks table and the remove button,
 * and connects their signals to controller_, which is null until bind() finds a controller of the
 * right type; until then clicks do nothing. Data comes back through the setters, and the networks
 * through the table's model. The pop-ups in the rows are persistent editors, so openEditors() has
 * to run whenever the model is reset or gains rows.
 */
#include "facetta/AdvancedPreferencesWidget.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "PaneParts.h"
#include "facetta/AdvancedPreferencesViewController.h"
#include "facetta/BackgroundButtonCells.h"
#include "facetta/Box.h"
#include "facetta/Checkbox.h"
#include "facetta/ContentRegistry.h"
#include "facetta/CustomPopUpButton.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/HoverButton.h"
#include "facetta/KnownNetworkDelegate.h"
#include "facetta/KnownNetworksModel.h"
#include "facetta/Localized.h"
#include "facetta/Palette.h"
#include "facetta/ThinScrollBar.h"
#include "pantrel/FontService.h"

namespace facetta {

namespace {

// The value is of no interest: initialising it runs the lambda at start-up, which registers a
// factory for this widget under the controller's type name.
const bool kAdvancedPaneRegistered = [] {
    ContentRegistry::shared().add(std::string(kFrameworkBundleIdentifier),
                                  std::string(AdvancedPreferencesViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<AdvancedPreferencesWidget>(); });
    return true;
}();

constexpr int kNetworksCornerRadius = 2;
constexpr int kHeaderHeight = 24;

// QWidget::palette() gives a const reference, so the palette is copied, one role changed, and the
// copy set back. The other roles keep their colours.
void paintWith(QWidget& widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(role, color);
    widget.setPalette(palette);
}

}  // namespace

AdvancedPreferencesWidget::AdvancedPreferencesWidget(QWidget* parent) : ControllerWidget(parent) {
    using namespace pane_parts;
    paintGround(*this);
    auto* column = makeColumn(*this);
    column->addWidget(makeTitle(this, localized("preferences.advanced.title")));

    protection_ = makeCheck(this, localized("preferences.advanced.protection_enabled.title"));
    column->addWidget(protection_);
    // Qt emits clicked for the user's click but not for setChecked(), which makes it the signal
    // for user actions alone.
    connect(protection_, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->toggleEnabled();
    });

    // Used only inside this constructor, so it may capture by reference. The slot it connects
    // outlives the constructor and therefore copies `which`.
    const auto addRule = [&](RulePopUp which, const QString& caption) {
        popUps_[which] = addCaptionedPopUp(*this, *column, caption);
        // activated is emitted when the user picks an entry, even the current one, and not when
        // code changes the index, so fillRules() does not set off a rule action.
        connect(&popUps_[which]->popUp(), &QComboBox::activated, this, [this, which] {
            if (!controller_) return;
            if (which == RulePopUp::secured) {
                controller_->securedAction();
            } else {
                controller_->unsecuredAction();
            }
        });
    };
    addRule(RulePopUp::unsecured, localized("preferences.advanced.unsecured.title"));
    addRule(RulePopUp::secured, localized("preferences.advanced.secured.title"));

    column->addSpacing(8);
    column->addWidget(makeCaption(this, localized("preferences.advanced.known_networks.title")));

    // The table's frame: a header row over the rows, on the table's own ground.
    auto* frame = new Box(this);
    frame->setFillColor(Palette::wlanTableBackgroundColor());
    frame->setCornerRadius(kNetworksCornerRadius);
    auto* frameColumn = new QVBoxLayout(frame);
    frameColumn->setContentsMargins(0, 0, 0, 0);
    frameColumn->setSpacing(0);
    auto* header = new Box(frame);
    header->setFillColor(Palette::wlanTableHeaderColor());
    header->setFixedHeight(kHeaderHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 0, 8, 0);
    headerRow->addWidget(makeCaption(header, localized("preferences.advanced.known_networks.network.title")),
                         1);
    auto* actionHeader = makeCaption(header, localized("preferences.advanced.known_networks.action.title"));
    // The header row's right margin already takes 8 of the column's width. With a rule column of
    // 100 the caption is 92 wide and ends 8 before the edge, so it starts exactly where the column
    // does.
    actionHeader->setFixedWidth(KnownNetworkDelegate::ruleColumnWidth() - 8);
    headerRow->addWidget(actionHeader);
    frameColumn->addWidget(header);
    auto* line = new Box(frame);
    line->setFixedHeight(1);
    line->setFillColor(Palette::regularTextColor());
    frameColumn->addWidget(line);

    model_ = new KnownNetworksModel(this);
    table_ = new QTableView(frame);
    table_->setModel(model_);
    table_->setItemDelegate(new KnownNetworkDelegate(
        [this](int row, const std::optional<QString>& title) {
            // The row number comes from an editor, so it is checked against the model's present
            // count before a record is looked up.
            if (controller_ && row >= 0 && row < model_->count())
                controller_->changeRule(model_->record(row), title);
        },
        table_));
    table_->setFrameShape(QFrame::NoFrame);
    table_->setShowGrid(false);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(
        static_cast<int>(AdvancedPreferencesViewController::kRowHeight));
    // Sections are addressed by index here, and they exist only once the model is set, so these
    // calls must stay after setModel().
    table_->horizontalHeader()->setSectionResizeMode(KnownNetworksModel::networkName, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(KnownNetworksModel::action, QHeaderView::Fixed);
    // The rule column as wide as its longest rule, the names take the rest.
    const int ruleColumnWidth = KnownNetworkDelegate::ruleColumnWidth();
    table_->horizontalHeader()->resizeSection(KnownNetworksModel::action, ruleColumnWidth);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The rule pop-ups are opened by openEditors(), which needs no trigger; this keeps clicks and
    // keys from opening further editors.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setFocusPolicy(Qt::NoFocus);
    // The viewport is a widget of its own that lies behind the rows, so it is given the same
    // ground as the table.
    paintWith(*table_, QPalette::Base, Palette::wlanTableBackgroundColor());
    paintWith(*table_->viewport(), QPalette::Base, Palette::wlanTableBackgroundColor());
    // The kit's slim bar in the table's own colours, in either appearance, only when the rows overflow.
    useThinScrollBar(
        *table_, {.track = Palette::wlanTableBackgroundColor(), .thumb = Palette::wlanTableControlColor()});
    frameColumn->addWidget(table_, 1);
    column->addWidget(frame, 1);
    // Connected after setModel() on purpose: Qt runs slots in the order of connection, so the
    // table handles the reset first, dropping its old editors, and the new ones are opened
    // afterwards. With three records this opens rows 0 to 2; with none the range is 0 to -1 and
    // nothing is opened.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { openEditors(0, model_->count() - 1); });
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { openEditors(first, last); });

    auto* removeRow = new QHBoxLayout;
    // The kit's outlined button, white on the pane's blue like the other controls.
    auto removeCell = std::make_unique<ColorBackgroundButtonCell>();
    removeCell->applyStyle(ColorBackgroundButtonCell::Style::support);
    auto* remove = new HoverButton(this, std::move(removeCell));
    remove->setText(QStringLiteral("−"));
    remove->cell().font = pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                                     pantrel::FontService::Style::bold, 16);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setFixedSize(24, 24);
    remove_ = remove;
    remove_->setToolTip(localized("preferences.advanced.known_networks.remove.title"));
    removeRow->addWidget(remove_);
    removeRow->addWidget(makeDescription(this, localized("preferences.advanced.known_networks.remove.title")),
                         1);
    column->addLayout(removeRow);
    // The selection is not passed along; the controller asks for it through selectedNetworks().
    connect(remove_, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->removeSelected();
    });
}

AdvancedPreferencesWidget::~AdvancedPreferencesWidget() = default;

void AdvancedPreferencesWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    ControllerWidget::bind(controller);
    // A controller of another type leaves controller_ null, and the pane stays inert. The widget
    // owns its controller while the controller locks a weak view reference, so the two do not keep
    // each other alive.
    controller_ = std::dynamic_pointer_cast<AdvancedPreferencesViewController>(controller);
    if (!controller_) return;
    controller_->setView(lifetime_.view());
}

// Both ends are included, as in Qt's rowsInserted signal.
void AdvancedPreferencesWidget::openEditors(int first, int last) {
    for (int row = first; row <= last; ++row) {
        table_->openPersistentEditor(model_->index(row, KnownNetworksModel::action));
    }
}

// The cast is unchecked, so the adapter's combo box must be a CustomPopUpButton. at() throws for a
// pop-up that was never added.
CustomPopUpButton& AdvancedPreferencesWidget::rulePopUp(RulePopUp popUp) const {
    return static_cast<CustomPopUpButton&>(popUps_.at(popUp)->popUp());
}

// Null when the row does not exist or has no open editor.
CustomPopUpButton* AdvancedPreferencesWidget::rowPopUp(int row) const {
    return dynamic_cast<CustomPopUpButton*>(
        table_->indexWidget(model_->index(row, KnownNetworksModel::action)));
}

void AdvancedPreferencesWidget::fillRules(RulePopUp popUp, const std::vector<QString>& titles,
                                          const QString& selected) {
    auto& adapter = *popUps_.at(popUp);
    // Filled first, because the title is looked for among the new entries.
    adapter.fill(PopUpAdapter::titled(titles));
    adapter.selectTitle(selected);
}

// Empty when nothing is selected, so that the caller chooses the fallback rule.
std::optional<QString> AdvancedPreferencesWidget::selectedRule(RulePopUp popUp) const {
    const auto entry = popUps_.at(popUp)->selected();
    if (!entry) return std::nullopt;
    return entry->title;
}

bool AdvancedPreferencesWidget::isProtectionOn() const {
    return protection_->state() == ControlStateValue::on;
}

void AdvancedPreferencesWidget::setProtectionOn(bool on) {
    protection_->setState(on ? ControlStateValue::on : ControlStateValue::off);
}

void AdvancedPreferencesWidget::setProtectionSwitchEnabled(bool enabled) { protection_->setEnabled(enabled); }

void AdvancedPreferencesWidget::setProtectedControlsEnabled(bool enabled) {
    for (auto& [which, adapter] : popUps_) adapter->popUp().setEnabled(enabled);
    // The rows' pop-ups are the table's children and follow it.
    table_->setEnabled(enabled);
    remove_->setEnabled(enabled);
}

void AdvancedPreferencesWidget::clearSelection() { table_->clearSelection(); }

// Replaces the whole list; the model's reset then reopens the row editors through the connection
// made in the constructor.
void AdvancedPreferencesWidget::showNetworks(Records records) { model_->reset(std::move(records)); }

// For changes to a list already shown. Rows the model reports as inserted get their editors from
// the rowsInserted connection.
void AdvancedPreferencesWidget::updateNetworks(Records records) { model_->update(std::move(records)); }

AdvancedPreferencesView::Records AdvancedPreferencesWidget::selectedNetworks() const {
    std::vector<int> rows;
    // Qt promises no order for the selected rows, so they are sorted to return the records from
    // top to bottom.
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::ranges::sort(rows);
    Records chosen;
    for (const int row : rows) {
        // Records are returned instead of row numbers, so the result still names the same networks
        // if the table changes afterwards.
        if (row >= 0 && row < model_->count()) chosen.push_back(model_->record(row));
    }
    return chosen;
}

}  // namespace facetta
