/*
 * Draws the drawer as a column of tabs beside a panel of animated width, and carries out the steps
 * its controller asks for. A tab click goes to the controller, which answers with calls that move
 * the highlight, change the width and swap the content; what is selected is not decided here.
 * Content widgets are loaded once per controller and passed to the container, which fades them.
 * Tooltips are widgets of their own that may live under another parent, so they are placed again
 * whenever the drawer or a tab moves.
 */
#include "facetta/DrawerWidget.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "facetta/ApplicationMenuTooltipView.h"
#include "facetta/Box.h"
#include "facetta/ContentRegistry.h"
#include "facetta/DrawerContainerView.h"
#include "facetta/HoverButton.h"
#include "facetta/Images.h"
#include "facetta/LayoutConstraint.h"
#include "facetta/Localized.h"
#include "facetta/LocationButton.h"
#include "facetta/SelectionableView.h"
#include "pantrel/FontService.h"
#include "pantrel/ImageOperations.h"
#include "platform/animation/LayerHost.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
namespace {

// Room after the tooltip's text, and the tab image's width.
constexpr int kTooltipTrailingRoom = 14;
constexpr double kTabImageWidth = 22;
// The highlight's inset around a tab.
constexpr double kMenuStackMargin = 7.5;
// The location tab's arrow sits this far above its bottom edge.
constexpr double kLocationTabArrowMargin = 2;
// Above the first tab and below the last. The panel's top lines up with the first tab's, which
// keeps it below the window's title bar and clear of its buttons.
constexpr int kTabsVerticalInset = 16;

// The enumerator's value is the index into both tabs_ and tooltips_, so the values must stay
// within those arrays.
std::size_t indexOf(DrawerItemIdentifier item) { return static_cast<std::size_t>(item); }

QFont tooltipFont() {
    return pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                      pantrel::FontService::Style::regular, 14);
}

// The tooltip's content: a box as tall as a tab holding the text after the leading square, which
// the leading shift sizes. The layout mirrors itself right to left.
std::unique_ptr<QObject> drawerTooltipContent(QObject* owner) {
    // The cast is unchecked: this factory may only be registered for a type whose owner is an
    // ApplicationMenuTooltipView.
    auto* view = static_cast<ApplicationMenuTooltipView*>(owner);
    auto content = std::make_unique<QWidget>();
    auto* outer = new QHBoxLayout(content.get());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new Box(content.get());
    box->setCornerRadius(DrawerWidget::kTabSide / 2.0);
    outer->addWidget(box);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Starts at the same width as the constraint below, so text and constraint agree before the
    // first shift.
    auto* lead = new QSpacerItem(DrawerWidget::kTabSide, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addSpacerItem(lead);
    auto* text = new QLabel(box);
    text->setTextFormat(Qt::PlainText);
    text->setFont(tooltipFont());
    row->addWidget(text, 1);
    row->addSpacing(kTooltipTrailingRoom);
    auto* shift = new LayoutConstraint(DrawerWidget::kTabSide, content.get());
    shift->apply = [lead, row](qreal constant) {
        lead->changeSize(static_cast<int>(constant), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        // A layout does not notice changeSize on its spacer; without this the text would stay
        // where it was.
        row->invalidate();
    };
    // The owner gets plain pointers to parts that belong to the content widget, so they are good
    // only as long as that widget lives.
    view->box = box;
    view->tooltipField = text;
    view->leadingShift = shift;
    return content;
}

// The constant exists for its initialiser, which runs with the program's static initialisation and
// enters both factories under their type names. The tooltip's must be there before a DrawerWidget
// is built, as its constructor creates tooltips and uses their parts at once.
const bool kDrawerContentsRegistered = [] {
    auto& registry = ContentRegistry::shared();
    const std::string bundle(kFrameworkBundleIdentifier);
    registry.add(bundle, std::string(ApplicationMenuTooltipView::kTypeName), drawerTooltipContent);
    registry.add(bundle, std::string(DrawerViewController::kTypeName),
                 [](QObject*) { return std::make_unique<DrawerWidget>(); });
    return true;
}();

// The tooltip follows the pointer over its tab, which lies above it and takes the clicks.
class DrawerTooltipView : public ApplicationMenuTooltipView {
public:
    using ApplicationMenuTooltipView::ApplicationMenuTooltipView;
    void followPointer() { updateTrackingAreas(); }
};

HoverButton* makeTab(QWidget* parent, ImageName image) {
    auto* tab = new HoverButton(parent);
    tab->setFixedSize(DrawerWidget::kTabSide, DrawerWidget::kTabSide);
    // When no scaled image comes back, the tab keeps its size and its clicks and merely has no
    // picture.
    if (auto scaled = pantrel::resizedProportionally(Images::named(image), kTabImageWidth))
        tab->setImage(*scaled);
    tab->setCursor(Qt::PointingHandCursor);
    return tab;
}

}  // namespace

std::string_view drawerTooltipKey(DrawerItemIdentifier item) {
    switch (item) {
        case DrawerItemIdentifier::location:
            return "application_screen.menu_tooltip.locations";
        case DrawerItemIdentifier::general:
            return "application_screen.menu_tooltip.general";
        case DrawerItemIdentifier::advanced:
            return "application_screen.menu_tooltip.advanced";
        case DrawerItemIdentifier::privacy:
            return "application_screen.menu_tooltip.privacy";
    }
    // No default case above, so a compiler can warn when a new item lacks a key; only a value
    // outside the enumerators gets here.
    return {};
}

DrawerWidget::DrawerWidget(QWidget* parent)
    : ControllerWidget(parent),
      menuStack_(new SelectionableView(this)),
      container_(new DrawerContainerView(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuStack_->margin = kMenuStackMargin;
    menuStack_->setFixedWidth(kTabColumnWidth);
    auto* column = new QVBoxLayout(menuStack_);
    // Half of what the column has over a tab goes to each side, which centres the tabs.
    column->setContentsMargins((kTabColumnWidth - kTabSide) / 2, kTabsVerticalInset,
                               (kTabColumnWidth - kTabSide) / 2, kTabsVerticalInset);
    column->setSpacing(12);

    locationTab_ = new LocationButton(menuStack_);
    locationTab_->setFixedSize(kTabSide, kTabSide);
    locationTab_->setMargin(kLocationTabArrowMargin);
    locationTab_->setCursor(Qt::PointingHandCursor);
    if (auto scaled =
            pantrel::resizedProportionally(Images::named(ImageName::allLocations), kTabImageWidth)) {
        locationTab_->setImage(*scaled);
    }
    tabs_[indexOf(DrawerItemIdentifier::location)] = locationTab_;
    tabs_[indexOf(DrawerItemIdentifier::general)] = makeTab(menuStack_, ImageName::generalSettings);
    tabs_[indexOf(DrawerItemIdentifier::advanced)] = makeTab(menuStack_, ImageName::securitySettings);
    tabs_[indexOf(DrawerItemIdentifier::privacy)] = makeTab(menuStack_, ImageName::privacySettings);
    for (const auto item : kDrawerItems) {
        QAbstractButton* button = tabs_[indexOf(item)];
        column->addWidget(button, 0, Qt::AlignHCenter);
        // Lets eventFilter see the pointer and the moves of each tab.
        button->installEventFilter(this);
        connect(button, &QAbstractButton::clicked, this, [this, item] {
            if (auto drawer = controller_.lock()) drawer->menuClick(item);
        });

        auto* tooltip = CustomContentView::create<DrawerTooltipView>(this);
        tooltip->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString text = localized(drawerTooltipKey(item));
        tooltip->tooltipField->setText(text);
        // Has to add up to the same parts as the tooltip's row: the leading square, the text and
        // the trailing room. A text 60 wide needs the tab's side plus 60 plus 14. The font must be
        // the label's own, or the measured width would not fit it.
        tooltip->resize(kTabSide + QFontMetrics(tooltipFont()).horizontalAdvance(text) + kTooltipTrailingRoom,
                        kTabSide);
        tooltip->box->hide();
        // Under the tabs, whose icons lie on its leading square.
        tooltip->stackUnder(menuStack_);
        tooltips_[indexOf(item)] = tooltip;
    }
    // Takes up the spare height, so the tabs stay together at the top.
    column->addStretch(1);
    layout->addWidget(menuStack_);
    auto* panel = new QVBoxLayout();
    panel->setContentsMargins(0, kTabsVerticalInset, 0, 0);
    panel->addWidget(container_);
    layout->addLayout(panel);
    // The drawer starts closed, matching the animated value's starting point of 0 below.
    container_->setFixedWidth(0);
    // Setting and animating the width both end in applyWidth, the one place where the container is
    // resized after construction. The callback uses this widget directly, which holds because the
    // widget owns the animated value.
    width_ = std::make_unique<platform::AnimatedValue>([this](double value) { applyWidth(value); }, 0);
}

DrawerWidget::~DrawerWidget() {
    // Tooltips that moved to a host go with the drawer.
    for (auto& tooltip : tooltips_) {
        // Tooltips still parented here are deleted by QWidget along with its other children. One
        // whose host was destroyed first reads as null and is skipped.
        if (tooltip && tooltip->parentWidget() != this) delete tooltip.data();
    }
}

void DrawerWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    ControllerWidget::bind(controller);
    auto drawer = std::dynamic_pointer_cast<DrawerViewController>(controller);
    // A controller of another type leaves this empty, and tab clicks then do nothing.
    controller_ = drawer;
    if (drawer) drawer->setView(lifetime_.view());
}

QAbstractButton& DrawerWidget::tab(DrawerItemIdentifier item) const { return *tabs_[indexOf(item)]; }

ApplicationMenuTooltipView& DrawerWidget::tooltip(DrawerItemIdentifier item) const {
    return *tooltips_[indexOf(item)];
}

double DrawerWidget::containerWidth() const { return container_->width(); }

bool DrawerWidget::takesClicks() const {
    const auto controller = controller_.lock();
    // Follows the controller's block, so it is false for the whole of an opening, switch or
    // closing, and also without a controller.
    return controller && !controller->isUserInteractionDisabled();
}

void DrawerWidget::setTooltipHost(QWidget* host) {
    for (const auto item : kDrawerItems) {
        auto& tooltip = tooltips_[indexOf(item)];
        if (!tooltip) continue;
        tooltip->setParent(host);
        // stackUnder works between siblings only, so the host has to be the drawer's own parent.
        tooltip->stackUnder(this);
        // setParent hides a widget, so visibility must be set again. isHidden tells whether the
        // tab itself was hidden, even while the window is not yet on screen, so a hidden privacy
        // tab keeps its tooltip hidden too.
        tooltip->setVisible(!tabs_[indexOf(item)]->isHidden());
    }
    placeTooltips();
}

// Each tooltip's leading square covers its tab; the rest reaches towards the trailing side.
void DrawerWidget::placeTooltips() {
    // Only shown tooltips move: a hidden one would get its move late, while a snapshot of its
    // text is painted, and answer it with another snapshot. Shown ones are placed once shown.
    for (const auto item : kDrawerItems) {
        auto& tooltip = tooltips_[indexOf(item)];
        if (!tooltip || !tooltip->isVisible()) continue;
        QAbstractButton* button = tabs_[indexOf(item)];
        QWidget* host = tooltip->parentWidget();
        // mapTo needs the host to be an ancestor of the tab, which holds for the drawer itself and
        // for the drawer's parent.
        const QPoint topLeft = button->mapTo(host, QPoint(0, 0));
        // Right to left, the right edges are lined up instead. A tab at 10 that is 40 wide, with a
        // tooltip of 120, gives 10 + 40 - 120 = -70, so the tooltip reaches out to the left.
        const int x = host->isRightToLeft() ? topLeft.x() + button->width() - tooltip->width() : topLeft.x();
        tooltip->move(x, topLeft.y());
    }
}

void DrawerWidget::resizeEvent(QResizeEvent* event) {
    ControllerWidget::resizeEvent(event);
    placeTooltips();
}

void DrawerWidget::moveEvent(QMoveEvent* event) {
    ControllerWidget::moveEvent(event);
    // Tooltips in a host do not travel with the drawer, since they are its siblings and not its
    // children.
    placeTooltips();
}

void DrawerWidget::showEvent(QShowEvent* event) {
    ControllerWidget::showEvent(event);
    // The tooltips beside the drawer show after it.
    QPointer<DrawerWidget> self(this);
    platform::DispatchQueue::main()->async([self] {
        if (self) self->placeTooltips();
    });
}

bool DrawerWidget::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::Enter || type == QEvent::Leave || type == QEvent::MouseMove || type == QEvent::Move) {
        for (const auto item : kDrawerItems) {
            if (tabs_[indexOf(item)] != watched) continue;
            if (type == QEvent::Move) {
                // A tab moves when the column is laid out again, after the drawer's own resize
                // event, so this corrects places worked out too early.
                placeTooltips();
            } else if (auto& tooltip = tooltips_[indexOf(item)]) {
                // The cast holds because the constructor fills tooltips_ with DrawerTooltipView
                // objects only.
                static_cast<DrawerTooltipView*>(tooltip.data())->followPointer();
            }
        }
    }
    // The event is only observed here; the base class decides whether it goes on to the tab.
    return ControllerWidget::eventFilter(watched, event);
}

void DrawerWidget::setLocationImage(const QImage& image) { locationTab_->setImage(image); }

void DrawerWidget::applyWidth(double width) {
    const int pixels = static_cast<int>(std::lround(width));
    // Animation steps that round to the same pixel are skipped: 119.8 and 120.2 both give 120, so
    // widthChanged fires once. The minimum is compared as well because a layout can give the
    // container this width while its fixed width is still another.
    if (container_->width() == pixels && container_->minimumWidth() == pixels) return;
    container_->setFixedWidth(pixels);
    if (widthChanged) widthChanged();
}

void DrawerWidget::setContainerWidth(double width) { width_->set(width); }

void DrawerWidget::animateContainerWidth(double width, std::function<void()> completion) {
    platform::requireMainThread("DrawerWidget.animateContainerWidth");
    // Compared with the target rather than the width on screen, so a call made during an animation
    // is judged by where that one was heading. Growing slows towards its end, and shrinking starts
    // slowly.
    const auto curve =
        width > width_->target() ? platform::TimingFunction::easeOut() : platform::TimingFunction::easeIn();
    width_->animate(width, kWidthDuration, curve, std::move(completion));
}

void DrawerWidget::makeHighlight(bool hidden, DrawerItemIdentifier at, std::function<void()> completion) {
    // The location tab counts as expanded only while the highlight is on show and on that tab;
    // hiding the highlight always folds it.
    locationTab_->setExpanded(!hidden && at == DrawerItemIdentifier::location);
    menuStack_->makeHidden(hidden, tabs_[indexOf(at)], std::move(completion));
}

void DrawerWidget::moveHighlight(DrawerItemIdentifier to, std::function<void()> completion) {
    locationTab_->setExpanded(to == DrawerItemIdentifier::location);
    menuStack_->move(tabs_[indexOf(to)], std::move(completion));
}

QWidget* DrawerWidget::loadedContent(const pantrel::ViewController& content) const {
    for (const auto& [controller, widget] : loaded_) {
        // An expired entry locks to null and cannot match a live controller, even one that was
        // given the same address.
        if (controller.lock().get() == &content) return widget;
    }
    return nullptr;
}

// Loaded once per controller, kept hidden in the container between showings.
QWidget* DrawerWidget::contentWidget(const std::shared_ptr<pantrel::ViewController>& content) {
    if (QWidget* widget = loadedContent(*content)) return widget;
    // Drops entries whose controller or widget has gone before adding a new one, so the list does
    // not grow with dead pairs.
    std::erase_if(loaded_, [](const auto& entry) { return entry.first.expired() || !entry.second; });
    QWidget* widget = loadView(content).release();
    // Ownership passes to the container here, in place of the unique_ptr released above.
    widget->setParent(container_);
    widget->hide();
    loaded_.emplace_back(content, widget);
    return widget;
}

std::shared_ptr<pantrel::ViewController> DrawerWidget::shownController() const {
    QWidget* shown = container_->contentView();
    for (const auto& [controller, widget] : loaded_) {
        if (widget == shown) return controller.lock();
    }
    return nullptr;
}

void DrawerWidget::setContent(std::shared_ptr<pantrel::ViewController> content,
                              std::function<void()> completion) {
    platform::requireMainThread("DrawerWidget.setContent");
    // Must be read before the container takes the new widget, because the answer comes from what
    // the container shows now.
    auto leaving = shownController();
    QWidget* next = content ? contentWidget(content) : nullptr;
    if (leaving) leaving->viewWillDisappear();
    if (content) content->viewWillAppear();
    // The "will" calls have been made before the fades begin, and the "did" calls follow when the
    // container reports the end. Holding both controllers in the callback keeps them alive until
    // then.
    container_->setContent(next, [leaving, content, completion = std::move(completion)] {
        if (leaving) leaving->viewDidDisappear();
        if (content) content->viewDidAppear();
        if (completion) completion();
    });
}

void DrawerWidget::focusContent(const std::shared_ptr<pantrel::ViewController>& content) {
    if (!content) {
        // Focus is cleared only when it lies inside the drawer, so a field elsewhere in the window
        // keeps it.
        if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            focused->clearFocus();
        return;
    }
    if (QWidget* widget = loadedContent(*content)) widget->setFocus(Qt::OtherFocusReason);
}

void DrawerWidget::updateTooltips(bool shouldShow) {
    for (const auto item : kDrawerItems) {
        auto& tooltip = tooltips_[indexOf(item)];
        if (!tooltip) continue;
        tooltip->shouldShow = shouldShow;
        // A tooltip already under the pointer opens at once, without waiting for the pointer to
        // move.
        if (shouldShow && tooltip->isHovered()) {
            tooltip->box->show();
            tooltip->showTooltip({});
        } else {
            QPointer<ApplicationMenuTooltipView> guarded = tooltip;
            // A later showing replaces this animation and ends it: the box then stays.
            tooltip->hideTooltip([guarded] {
                // Both conditions are read again when the animation ends, since either may have
                // changed while it ran.
                if (guarded && !(guarded->shouldShow && guarded->isHovered())) guarded->hideBox();
            });
        }
    }
}

void DrawerWidget::setPrivacyTabHidden(bool hidden) {
    tabs_[indexOf(DrawerItemIdentifier::privacy)]->setHidden(hidden);
    // The tooltip is not a child of the tab and would otherwise remain on show after the tab has
    // gone.
    if (auto& tooltip = tooltips_[indexOf(DrawerItemIdentifier::privacy)]) tooltip->setHidden(hidden);
}

}  // namespace facetta
