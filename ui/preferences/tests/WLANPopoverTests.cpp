#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facetta/AppearancePalette.h"
#include "facetta/ControllerWidget.h"
#include "facetta/HoverButton.h"
#include "facetta/Storyboard.h"
#include "facetta/WLANPopoverViewController.h"
#include "facetta/WLANPopoverWidget.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace facetta;

// The prompt as its presenter makes it, with what it reports in order.
struct ShownPrompt {
    explicit ShownPrompt(std::string name = "Cafe") {
        controller = provide<WLANPopoverViewController>(Storyboard::support)
                         ->name(std::move(name))
                         ->completion([this](std::optional<std::string> rule) {
                             reports.push_back("completion " + rule.value_or("none"));
                         })
                         ->closeHandler([this] { reports.push_back("close"); });
        view = loadView(controller);
        controller->viewWillAppear();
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
                Q_EMIT rules.activated(index);
            }
        };
        act(c.index);
        EXPECT_EQ(prompt.reports, c.reports);
        act(1);
        act(-1);
        EXPECT_EQ(prompt.reports, c.reports) << "it answers once";
    }
}

// The close glyph reads on the prompt's ground in either appearance, as the stock one did not in dark.
TEST(WLANPopoverTests, TheCloseGlyphReadsLightAndDark) {
    const QPalette original = QApplication::palette();
    for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
        const QPalette palette = applicationPalette(scheme, original.color(QPalette::Highlight));
        QApplication::setPalette(palette);
        ShownPrompt prompt;
        prompt.view->show();
        testbed_desktop::drainUi();
        auto& close = prompt.widget->closeButton();
        QImage image(close.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        const QColor ground = palette.color(QPalette::Window);
        image.fill(ground);
        close.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_GE(testbed_desktop::strongestContrast(image, image.rect(), ground), 4.5)
            << (scheme == platform::ColorScheme::dark ? "dark" : "light");
    }
    QApplication::setPalette(original);
}

TEST(WLANPopoverTests, TheNetworkNameIsShownAsItIsAndThePromptFitsItsTexts) {
    const std::string name = "<b>50%</b> %1";
    ShownPrompt prompt(name);
    ASSERT_NE(prompt.widget, nullptr);
    const QString question = prompt.widget->question().text();
    EXPECT_TRUE(question.contains(QString::fromStdString(name))) << question.toStdString();
    EXPECT_EQ(prompt.widget->question().textFormat(), Qt::PlainText);
    EXPECT_FALSE(prompt.widget->heading().text().isEmpty());
    EXPECT_EQ(prompt.widget->size(), prompt.widget->sizeHint()) << "fitted before it shows";
}

}  // namespace
