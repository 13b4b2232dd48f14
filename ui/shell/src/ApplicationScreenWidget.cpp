/*
 * Builds the main screen as a widget: a row with the drawer and the connect column, and the bottom
 * panel under it. The constructor lays out everything but the drawer, which bind adds once a
 * controller is known. Clicks go to that controller, held weakly, and its calls come back through
 * methods that mostly pass straight on to the child widgets. The backdrop behind the connect
 * button belongs to no layout, so an event filter on the button moves it along.
 */
#include "facetta/ApplicationScreenWidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

#include "facetta/BackgroundButtonCells.h"
#include "facetta/BottomPanel.h"
#include "facetta/ContentRegistry.h"
#include "facetta/DrawerWidget.h"
#include "facetta/HoverButton.h"
#include "facetta/InfoView.h"
#include "facetta/PopoverController.h"
#include "facetta/SheetHost.h"
#include "facetta/VPNButton.h"
#include "facetta/VPNButtonBackgroundView.h"
#include "pantrel/FontService.h"
#include "pantrel/Geometry.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
namespace {

constexpr int kAccountButtonHeight = 32;

// The lambda runs during static initialisation and registers the factory under the controller's
// type name. The constant exists to make that happen and its value carries no information.
const bool kApplicationScreenContentRegistered = [] {
    ContentRegistry::shared().add(std::string(kFrameworkBundleIdentifier),
                                  std::string(ApplicationScreenViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<ApplicationScreenWidget>(); });
    return true;
}();

}  // namespace

// Gives the empty room needed before the column so that the button keeps its distance from the
// drawer. With a column of 300, a button of 200 and a spacing of 60, the centred button already
// stands (300 - 200) / 2 = 50 inside the column, so 10 more are needed. When the inset alone
// covers the spacing, the result is 0 and not negative.
int connectColumnLeadingRoom(int columnWidth, int buttonWidth) {
    const int buttonInset = (columnWidth - buttonWidth) / 2;
    return std::max(0, static_cast<int>(ApplicationScreenViewController::kButtonDrawerSpacing) - buttonInset);
}

ApplicationScreenWidget::ApplicationScreenWidget(QWidget* parent)
    : ControllerWidget(parent),
      background_(new VPNButtonBackgroundView(this)),
      button_(new VPNButton(this)),
      infoView_(new InfoView(this)),
      bottomPanel_(new BottomPanel(this)) {
    resize(kWidth, kHeight);
    background_->resize(kBackgroundSide, kBackgroundSide);
    button_->setPulse(background_);
    button_->setFixedSize(kButtonSide, kButtonSide);
    button_->setCursor(Qt::PointingHandCursor);
    // Lets eventFilter see the button move or change size, which is what keeps the backdrop
    // centred on it.
    button_->installEventFilter(this);

    auto accountCell = std::make_unique<ColorBackgroundButtonCell>();
    accountCell->applyStyle(ColorBackgroundButtonCell::Style::account);
    accountCell->widthInset = 24;
    accountButton_ = new HoverButton(this, std::move(accountCell));
    accountButton_->setFont(pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                                       pantrel::FontService::Style::medium, 13));
    accountButton_->setFixedHeight(kAccountButtonHeight);
    accountButton_->setCursor(Qt::PointingHandCursor);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    body_ = new QHBoxLayout();
    body_->setContentsMargins(0, 12, 0, 0);
    body_->setSpacing(0);
    // The drawer goes first when a controller brings one; the room before the column keeps the
    // connect button clear of it at every width, and the column stays centred in what is left.
    body_->addSpacerItem(new QSpacerItem(connectColumnLeadingRoom(kColumnWidth, kButtonSide), 0,
                                         QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(0);
    auto* accountRow = new QHBoxLayout();
    accountRow->addStretch(1);
    accountRow->addWidget(accountButton_);
    column->addLayout(accountRow);
    // Spare height is shared 2 to 3 between this stretch and the one after the info view. With 100
    // points to spare, 40 go above the button and 60 below the info view, which places the group a
    // little above the middle.
    column->addStretch(2);
    column->addWidget(button_, 0, Qt::AlignHCenter);
    column->addSpacing(48);
    infoView_->setFixedWidth(kColumnWidth);
    column->addWidget(infoView_);
    column->addStretch(3);
    body_->addLayout(column);
    body_->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addLayout(body_, 1);
    outer->addWidget(bottomPanel_);
    // The backdrop overlaps its siblings, so it goes to the bottom of the stack, where it cannot
    // cover them or take their clicks.
    background_->lower();

    // The controller is looked up at each click. Before bind, or after the controller is gone, the
    // lock fails and the click does nothing.
    connect(button_, &QAbstractButton::clicked, this, [this] {
        if (auto screen = controller_.lock()) screen->toggleVPN();
    });
    connect(accountButton_, &QAbstractButton::clicked, this, [this] {
        if (auto screen = controller_.lock()) screen->accountDetailsClick();
    });
}

ApplicationScreenWidget::~ApplicationScreenWidget() = default;

// Connects the widget to its controller and adds the drawer. A controller of another type empties
// controller_ and ends the call early, leaving the screen without a drawer. Call it once per
// widget, because each successful call loads and inserts a drawer.
void ApplicationScreenWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    ControllerWidget::bind(controller);
    auto screen = std::dynamic_pointer_cast<ApplicationScreenViewController>(controller);
    controller_ = screen;
    if (!screen) return;
    // The closures below sit in child widgets, and a weak pointer keeps those from holding the
    // controller alive.
    std::weak_ptr<ApplicationScreenViewController> weak = screen;
    bottomPanel_->supportAction = [weak] {
        if (auto shown = weak.lock()) shown->helpClick();
    };
    infoView_->on(InfoView::Action::details, [weak] {
        if (auto shown = weak.lock()) shown->infoDetailsClick();
    });
    infoView_->on(InfoView::Action::location, [weak] {
        if (auto shown = weak.lock()) shown->infoLocationClick();
    });
    // After this the controller can reach the widget, though the drawer is not there yet. That is
    // why methods that use drawer_ check it.
    screen->setView(lifetime_.view());

    auto loaded = loadView(screen->drawerController());
    // The cast is unchecked and relies on the drawer's controller being registered with a
    // DrawerWidget. release gives up ownership, and setParent on the next line hands it to this
    // widget.
    drawer_ = static_cast<DrawerWidget*>(loaded.release());
    drawer_->setParent(this);
    // Index 0 puts the drawer ahead of the spacer added in the constructor, so that spacer
    // separates it from the column.
    body_->insertWidget(0, drawer_);
    drawer_->setTooltipHost(this);
    drawer_->widthChanged = [this] { relayout(); };
    relayout();
}

// The rule between drawer and button holds at once after each width change, not a frame later.
void ApplicationScreenWidget::relayout() {
    // The inside goes first: the drawer's own layout settles and announces its new size, and only
    // then is the outer layout recomputed from it. In the other order the outer layout would work
    // with the old width.
    if (drawer_ && drawer_->layout()) {
        drawer_->layout()->activate();
        drawer_->updateGeometry();
    }
    if (auto* shown = layout()) {
        shown->invalidate();
        shown->activate();
    }
}

// Button and backdrop are both direct children of this widget, so the button's geometry can be
// used without mapping coordinates.
void ApplicationScreenWidget::placeBackground() {
    QRect frame(QPoint(), QSize(kBackgroundSide, kBackgroundSide));
    frame.moveCenter(button_->geometry().center());
    background_->setGeometry(frame);
}

bool ApplicationScreenWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == button_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeBackground();
    // The event is only observed: the base class decides the result, so the button still receives
    // its own move and resize events.
    return ControllerWidget::eventFilter(watched, event);
}

void ApplicationScreenWidget::showEvent(QShowEvent* event) {
    ControllerWidget::showEvent(event);
    buttonShown_ = true;
    // Places the backdrop once more on show, whatever move events came before.
    placeBackground();
}

void ApplicationScreenWidget::applyInfoState(ScreenState state) { infoView_->apply(state); }

void ApplicationScreenWidget::setupKillSwitch(bool running) { infoView_->setupKillSwitch(running); }

// Uses isHidden because it reports only whether the stack itself was hidden. isVisible would also
// be false while a parent or the window is not on screen.
bool ApplicationScreenWidget::isKillSwitchShown() const { return !infoView_->killSwitchStack().isHidden(); }

void ApplicationScreenWidget::setupLocation(const QString& title, const QImage& image,
                                            const std::optional<QString>& subtitle) {
    infoView_->setupLocation(title, image, subtitle);
}

void ApplicationScreenWidget::setDrawerLocationImage(const QImage& image) {
    // There is no drawer until bind has loaded it, and an image that comes earlier is dropped.
    if (drawer_) drawer_->setLocationImage(image);
}

void ApplicationScreenWidget::setupQuality(const QualityRepresentable* quality, bool shouldHide) {
    infoView_->setupQuality(quality, shouldHide);
}

void ApplicationScreenWidget::setupIP(const QString& address) { infoView_->setupIP(address); }

void ApplicationScreenWidget::setAccountName(const QString& name) { accountButton_->setText(name); }

void ApplicationScreenWidget::applyButtonState(ScreenState state, bool animated) {
    button_->apply(state, animated);
}

ScreenState ApplicationScreenWidget::buttonLastState() const { return button_->lastState(); }

// Before the button was shown, this only records the state.
void ApplicationScreenWidget::setButtonLastState(ScreenState state) { button_->animateTo(state); }

void ApplicationScreenWidget::showBanner(const QString& message, const QString& buttonTitle,
                                         std::function<void()> action) {
    bottomPanel_->showBanner(message, buttonTitle, std::move(action));
}

void ApplicationScreenWidget::showSpinnerBanner(const QString& message) { bottomPanel_->showBanner(message); }

void ApplicationScreenWidget::hideBanner() { bottomPanel_->hideBanner(); }

void ApplicationScreenWidget::showUpdate(std::function<void()> action) {
    // The action and the enabled state are set before the button appears, so its first click
    // already has something to run. hideUpdate clears the action first, so a click while the
    // button leaves finds none.
    bottomPanel_->updateAction = std::move(action);
    bottomPanel_->updateButton().setEnabled(true);
    bottomPanel_->popIn(bottomPanel_->updateButton());
}

void ApplicationScreenWidget::hideUpdate() {
    bottomPanel_->updateAction = {};
    bottomPanel_->popOut(bottomPanel_->updateButton());
    bottomPanel_->updateButton().setEnabled(false);
}

void ApplicationScreenWidget::presentSheet(std::shared_ptr<pantrel::ViewController> controller) {
    // The qualified name is needed: a plain presentSheet would find this method and not the free
    // function. The sheet is attached to the top-level window, not to this widget.
    facetta::presentSheet(std::move(controller), *window());
}

ApplicationScreenButtonType ApplicationScreenWidget::accountButtonPlace() const {
    ApplicationScreenButtonType place;
    place.kind = ApplicationScreenButtonType::Kind::accountDetails;
    // Qt's global coordinates count down from the top of the screen. The rectangle is therefore
    // flipped, using the height the popover controller supplies, before it goes into the click
    // value.
    const QRectF onScreen(accountButton_->mapToGlobal(QPoint(0, 0)), QSizeF(accountButton_->size()));
    place.accountButtonRect = pantrel::flipped(onScreen, PopoverController::screenFlipHeight());
    place.windowVisible = window()->isVisible();
    return place;
}

}  // namespace facetta
