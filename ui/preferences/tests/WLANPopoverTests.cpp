/*
 * Drives the network prompt through its real controller and widget, checking what it reports, how
 * it is painted and whether its texts fit. Each test builds a ShownPrompt, which writes both
 * callbacks into one list, so their relative order can be compared. The tests then work the child
 * controls directly, or render a widget at double scale and probe its pixels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facetta/AppearancePalette.h"
#include "facetta/ControllerWidget.h"
#include "facetta/HoverButton.h"
#include "facetta/Palette.h"
#include "facetta/Storyboard.h"
#include "facetta/WLANPopoverViewController.h"
#include "facetta/WLANPopoverWidget.h"
#include "facetta_testing/GalleryPictures.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace facetta;

// The prompt as its presenter makes it, with what it reports in order.
struct ShownPrompt {
    // Both callbacks capture `this`, so the object has to stay where it was built: after a move
    // they would still write to the old one.
    explicit ShownPrompt(std::string name = "Cafe") {
        controller = provide<WLANPopoverViewController>(Storyboard::support)
                         ->name(std::move(name))
                         ->completion([this](std::optional<std::string> rule) {
                             // An absent rule is recorded as "none", which tells an answer without
                             // a rule from no answer at all.
                             reports.push_back("completion " + rule.value_or("none"));
                         })
                         ->closeHandler([this] { reports.push_back("close"); });
        view = loadView(controller);
        controller->viewWillAppear();
        // Borrowed from `view`, which owns it; null if the loaded view is of another class.
        widget = dynamic_cast<WLANPopoverWidget*>(view.get());
    }
    std::shared_ptr<WLANPopoverViewController> controller;
    std::unique_ptr<QWidget> view;
    WLANPopoverWidget* widget = nullptr;
    std::vector<std::string> reports;
};

TEST(WLANPopoverTests, TheChoiceIsReportedOnceThenTheClosingAndNothingAfter) {
    using Reports = std::vector<std::string>;
    struct Case {
        std::string name;
        int index;  // in the pop-up; -1 presses the close button
        Reports reports;
    };
    const Case cases[] = {
        {"disconnect", 2, {"completion disconnect", "close"}},
        {"ask", 4, {"completion ask", "close"}},
        {"the prompt item", 0, {"completion none", "close"}},
        {"the close button", -1, {"completion none", "close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A prompt answers once, so each case needs a new one.
        ShownPrompt prompt;
        ASSERT_NE(prompt.widget, nullptr);
        auto& rules = prompt.widget->rules();
        ASSERT_EQ(rules.count(), 5);
        EXPECT_EQ(rules.currentIndex(), 0) << "the prompt item shows first";
        // `activated` comes also for the index already shown.
        const auto act = [&](int index) {
            if (index < 0) {
                prompt.widget->closeButton().click();
            } else {
                rules.setCurrentIndex(index);
                // Qt's combo box does not emit `activated` when code sets the index, so the user's
                // pick is completed by hand.
                Q_EMIT rules.activated(index);
            }
        };
        act(c.index);
        EXPECT_EQ(prompt.reports, c.reports);
        // Another row and then the close button are tried after the answer; the list must still
        // hold its two entries.
        act(1);
        act(-1);
        EXPECT_EQ(prompt.reports, c.reports) << "it answers once";
    }
}

// The prompt wears the preference panes' ground and pop-up whatever the appearance, not the stock
// grey panel and combo box, and its close glyph reads on that ground.
TEST(WLANPopoverTests, ThePromptWearsTheKitInEitherAppearance) {
    // The palette belongs to the whole application, so it is put back at the end, or later tests
    // would inherit the dark one.
    const QPalette original = QApplication::palette();
    for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
        SCOPED_TRACE(scheme == platform::ColorScheme::dark ? "dark" : "light");
        QApplication::setPalette(applicationPalette(scheme, original.color(QPalette::Highlight)));
        ShownPrompt prompt;
        prompt.view->show();
        testbed_desktop::drainUi();
        const QImage picture = facetta_testing::pictureAt2x(*prompt.view);
        // Pixel 4, 4 of the doubled picture is point 2, 2 of the prompt, in its top-left corner.
        const QColor ground = testbed_desktop::pixelAt(picture, 4, 4);
        EXPECT_TRUE(testbed_desktop::nearColor(ground, Palette::regularBlockColor()))
            << testbed_desktop::rgbaText(ground);
        // Below the pop-up's title, inside its rounded fill.
        const QRect popUp = prompt.widget->rules().geometry();
        // Widget coordinates are doubled to match the picture. QRect::bottom() is top + height -
        // 1, so a pop-up at top 100 with height 24 has bottom 123 and is sampled at row (123 - 3)
        // * 2 = 240.
        const QColor fill = testbed_desktop::pixelAt(picture, popUp.center().x() * 2, (popUp.bottom() - 3) * 2);
        EXPECT_TRUE(testbed_desktop::nearColor(fill, Palette::popUpButtonColor()))
            << testbed_desktop::rgbaText(fill);
        const QRect close = prompt.widget->closeButton().geometry();
        EXPECT_GE(testbed_desktop::strongestContrast(
                      picture, QRect(close.topLeft() * 2, close.size() * 2), ground),
                  4.5);
    }
    // The loop uses only EXPECT checks, so a failed one still reaches this line.
    QApplication::setPalette(original);
}

TEST(WLANPopoverTests, TheNetworkNameIsShownAsItIsAndThePromptFitsItsTexts) {
    // Rich text would swallow the tags, and a later QString::arg pass would replace the %1, so
    // either mistake changes the name.
    const std::string name = "<b>50%</b> %1";
    ShownPrompt prompt(name);
    ASSERT_NE(prompt.widget, nullptr);
    const QString question = prompt.widget->question().text();
    EXPECT_TRUE(question.contains(QString::fromStdString(name))) << question.toStdString();
    EXPECT_EQ(prompt.widget->question().textFormat(), Qt::PlainText);
    EXPECT_FALSE(prompt.widget->heading().text().isEmpty());
    EXPECT_EQ(prompt.widget->size(), prompt.widget->sizeHint()) << "fitted before it shows";
}

// A name's accented capitals on the question's first line are whole, not cut at the label's top.
TEST(WLANPopoverTests, AccentsOfTheFirstLineAreWhole) {
    // Declared before the prompt, so it is in place while the label is built and outlives it.
    facetta_testing::ScopedInterfaceFont font;
    ShownPrompt prompt("ÜÅÉ");
    ASSERT_NE(prompt.widget, nullptr);
    QLabel& question = prompt.widget->question();
    const QColor ground = Palette::regularBlockColor();
    const QImage picture = facetta_testing::pictureAt2x(question, ground);
    // Without this check an empty picture would pass the next one.
    EXPECT_GE(testbed_desktop::strongestContrast(picture, picture.rect(), ground), 3) << "the question is drawn";
    EXPECT_LT(testbed_desktop::strongestContrast(picture, QRect(0, 0, picture.width(), 1), ground), 1.5)
        << "no stroke reaches the label's top edge";
}

}  // namespace
