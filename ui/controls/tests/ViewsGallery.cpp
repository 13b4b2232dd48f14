// The content views, fields, windows and tooltip of the controls' sheet.
#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <chrono>
#include <functional>

#include "ControlsGallery.h"
#include "ViewsTestContents.h"
#include "facetta/ApplicationMenuTooltipView.h"
#include "facetta/BorderlessWindow.h"
#include "facetta/ContentRegistry.h"
#include "facetta/ErrorBox.h"
#include "facetta/Images.h"
#include "facetta/MovableButtonsWindow.h"
#include "facetta/Palette.h"
#include "facetta/SearchView.h"
#include "facetta/TitledTextFieldView.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace controls_gallery {
namespace {

using namespace std::chrono_literals;
using facetta::CustomContentView;

const std::string kFacetta(facetta::kFrameworkBundleIdentifier);

// Sets the application-wide layout direction for one pass of a loop. The destructor goes back to
// left to right whatever was set before, so these scopes do not nest.
struct ScopedDirection {
    explicit ScopedDirection(Qt::LayoutDirection direction) { QGuiApplication::setLayoutDirection(direction); }
    ~ScopedDirection() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
};

// Moves virtual time on, then lets the interface handle what fell due, so that a picture taken
// next shows the state at that time and not the one before it.
void step(platform::ScopedVirtualClock& clock, std::chrono::milliseconds by) {
    clock.advance(by);
    testbed_desktop::drainUi();
}

// Takes three pictures per direction: empty, title under way, title at rest. The direction and the
// clock are declared before the window, so they are destroyed after it and cover its whole life.
void addTitledFields(testbed_desktop::GallerySheet& sheet, const QString& suffix) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        ScopedDirection scoped(direction);
        platform::ScopedVirtualClock clock;
        QWidget window;
        window.resize(240, 80);
        auto* view = CustomContentView::create<facetta::TitledTextFieldView>(&window);
        view->setGeometry(0, 0, 240, 80);
        view->setBorderColor(facetta::Palette::regularBorderColor());
        view->setupNormalPlaceholder(QStringLiteral("E-mail"));
        view->textField->setPlaceholderText(view->normalPlaceholder.text);
        window.show();
        window.activateWindow();
        view->textField->setFocus();
        // Focus arrives through the event loop, hence the wait. Its result is not checked: after 2
        // s without focus the picture is taken all the same.
        testbed_desktop::waitForUi([&] { return view->textField->hasFocus(); }, 2s);
        const QString tag = directionSuffix(direction) + suffix;
        sheet.add("TitledTextFieldView empty" + tag, picture(window));
        view->textField->setText(QStringLiteral("someone@example.test"));
        view->validate();
        // At 150 ms the title is caught on its way. The next step adds 300 ms, so the last picture
        // is taken 450 ms after the validation.
        step(clock, 150ms);
        sheet.add("title rising 0.15 s" + tag, picture(window));
        step(clock, 300ms);
        sheet.add("title risen" + tag, picture(window));
    }
}

// The window is taller than the view to make room for a second field: 40 for the view, a gap of 4,
// then 30. Only the view is rendered, so that field appears in neither picture.
void addSearchViews(testbed_desktop::GallerySheet& sheet, const QString& suffix) {
    QWidget window;
    window.resize(200, 80);
    auto* view = CustomContentView::create<facetta::SearchView>(&window);
    view->setGeometry(0, 0, 200, 40);
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 44, 200, 30);
    view->setupImage(facetta::Images::named(facetta::ImageName::search));
    view->setupPlaceholder(QStringLiteral("Search"), facetta::Palette::secondaryTextColor());
    window.show();
    window.activateWindow();
    // The other field takes the focus first, so that the first picture shows the search view
    // without it. Moving the focus to the search field then gives the edited state.
    other->setFocus();
    testbed_desktop::waitForUi([&] { return other->hasFocus(); }, 2s);
    sheet.add("SearchView" + suffix, picture(*view));
    view->searchTextField->setFocus();
    testbed_desktop::waitForUi([&] { return view->searchTextField->hasFocus(); }, 2s);
    view->searchTextField->setText(QStringLiteral("Ams"));
    sheet.add("SearchView edited" + suffix, picture(*view));
}

void addErrorBox(testbed_desktop::GallerySheet& sheet, const QString& suffix) {
    // Made without a parent, so the unique_ptr is its sole owner. The views above are children of
    // a window on the stack and must not be deleted by hand.
    std::unique_ptr<facetta::ErrorBox> box(CustomContentView::create<facetta::ErrorBox>());
    box->resize(240, 32);
    box->setError(QStringLiteral("The code is not right"));
    sheet.add("ErrorBox" + suffix, picture(*box, Qt::transparent));
}

void addWindows(testbed_desktop::GallerySheet& sheet, const QString& suffix) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        ScopedDirection scoped(direction);
        auto content = std::make_unique<QWidget>();
        // picture() renders without QWidget::DrawWindowBackground, so the content has to paint its
        // own ground.
        content->setAutoFillBackground(true);
        facetta::MovableButtonsWindow window(std::move(content));
        window.resize(240, 80);
        window.show();
        testbed_desktop::drainUi();
        sheet.add("MovableButtonsWindow" + directionSuffix(direction) + suffix, picture(window));
        // The pointer over the bar shows the buttons' glyphs.
        QTest::mouseMove(window.titleBar(), QPoint(window.width() / 2, 10));
        testbed_desktop::drainUi();
        sheet.add("MovableButtonsWindow hovered" + directionSuffix(direction) + suffix, picture(window));
        // Takes the pointer off the bar again, to y 60 of 80, so that the hover does not carry
        // over into the next pass, whose first picture is the unhovered one.
        QTest::mouseMove(&window, QPoint(window.width() / 2, 60));
        testbed_desktop::drainUi();
    }
    auto label = std::make_unique<QLabel>(QStringLiteral("A borderless panel"));
    label->setAlignment(Qt::AlignCenter);
    // This panel is rendered without being shown, which QWidget::render allows. It stands outside
    // the loop and is drawn once, in the left-to-right direction that the last scope restored.
    facetta::BorderlessWindow panel(std::move(label));
    panel.resize(160, 60);
    sheet.add("BorderlessWindow" + suffix, picture(panel, Qt::transparent));
}

// Pictures the tooltip at 0, 100 and 300 ms after it is asked for. Time moves only through step(),
// so the half-way picture does not depend on how fast the machine is.
void addTooltips(testbed_desktop::GallerySheet& sheet, const QString& suffix) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        ScopedDirection scoped(direction);
        platform::ScopedVirtualClock clock;
        QWidget window;
        window.resize(150, 30);
        auto* view = CustomContentView::create<facetta::ApplicationMenuTooltipView>(&window);
        view->setGeometry(0, 0, 150, 30);
        window.show();
        // Lets 300 ms go by between showing the window and asking for the tooltip, which keeps the
        // two apart in virtual time.
        step(clock, 300ms);
        const QString tag = directionSuffix(direction) + suffix;
        view->box->show();
        view->showTooltip({});
        sheet.add("tooltip collapsed" + tag, picture(window, Qt::transparent));
        step(clock, 100ms);
        sheet.add("tooltip half-way" + tag, picture(window, Qt::transparent));
        step(clock, 200ms);
        sheet.add("tooltip full" + tag, picture(window, Qt::transparent));
    }
}

}  // namespace

// Renders at twice the logical size whatever the screen: a 240 × 80 widget gives 480 × 160 pixels,
// while the ratio of 2 keeps the painting in logical coordinates. The fill must come first,
// because a new QImage holds uninitialised pixels and the widget may leave some of them unpainted.
QImage picture(QWidget& widget, const QColor& background) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The leading space is part of the result, so callers append it straight to a caption: "title
// risen" becomes "title risen rtl", and stays as it is for left to right.
QString directionSuffix(Qt::LayoutDirection direction) {
    return direction == Qt::RightToLeft ? QStringLiteral(" rtl") : QString();
}

// Registers the contents before the first view is created and removes them after the last, so that
// the shared registry does not keep them. The names in the closing loop must match those added.
// The two window classes need no entry, since they are handed their content directly.
void addViews(testbed_desktop::GallerySheet& sheet, const QString& suffix) {
    auto& registry = facetta::ContentRegistry::shared();
    registry.add(kFacetta, "TitledTextFieldView", views_test::titledFieldContent);
    registry.add(kFacetta, "SearchView", views_test::searchContent);
    // The registered function is given just the owner, so the lambda fixes the second argument.
    // The text label is needed here because addErrorBox sets an error message.
    registry.add(kFacetta, "ErrorBox", [](QObject* owner) { return views_test::errorBoxContent(owner, true); });
    registry.add(kFacetta, "ApplicationMenuTooltipView", views_test::tooltipContent);
    addTitledFields(sheet, suffix);
    addSearchViews(sheet, suffix);
    addErrorBox(sheet, suffix);
    addWindows(sheet, suffix);
    addTooltips(sheet, suffix);
    for (const char* name : {"TitledTextFieldView", "SearchView", "ErrorBox", "ApplicationMenuTooltipView"}) {
        registry.remove(kFacetta, name);
    }
}

}  // namespace controls_gallery
