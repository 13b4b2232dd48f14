/*
 * Checks that loading a controller's view builds the widget registered under the controller's type
 * name and binds the two before viewDidLoad runs. The fixture puts the builders into the shared
 * registry and takes them out again after each test. The widget gives its controller only a weak
 * view, so the controller can be asked to show a title at any time and learns from the result
 * whether a widget is still there.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ViewsTestSupport.h"
#include "facetta/ContentRegistry.h"
#include "facetta/ControllerWidget.h"

namespace {

using facetta::ContentRegistry;
using views_test::kFacetta;

// A screen's display operations, as a widget-free controller sees them.
class PaneView {
public:
    virtual ~PaneView() = default;
    virtual void showTitle(const QString& title) = 0;
};

class PaneController : public pantrel::ViewController {
public:
    // The name is the key the view is looked up by, so this one class can ask for a registered, a
    // missing or an unsuitable view. The default matches the entry made in SetUp.
    explicit PaneController(std::string_view name = "PaneController") : name_(name) {}
    std::string_view typeName() const override { return name_; }

    void setView(std::weak_ptr<PaneView> view) { view_ = std::move(view); }
    // What a notice arriving at any moment does: it talks to the view only while one exists.
    bool retitle(const QString& title) {
        auto view = view_.lock();
        if (view) view->showTitle(title);
        return view != nullptr;
    }
    void viewDidLoad() override {
        // Records what was true at the moment of the call: the title is tried only if the view
        // already counts as loaded, and the good text needs both to succeed.
        steps.push_back(isViewLoaded() && retitle(QStringLiteral("Loaded")) ? "loaded with its view"
                                                                            : "loaded blind");
    }

    std::vector<std::string> steps;

private:
    std::string name_;
    std::weak_ptr<PaneView> view_;
};

class PaneWidget : public facetta::ControllerWidget, public PaneView {
public:
    PaneWidget() : title(new QLabel(this)) {}

    void bind(std::shared_ptr<pantrel::ViewController> controller) override {
        ControllerWidget::bind(controller);
        // Must run before viewDidLoad, or retitle would find no view there. The cast is unchecked,
        // so this widget may be bound to a PaneController only.
        std::static_pointer_cast<PaneController>(controller)->setView(lifetime_.view());
    }
    void showTitle(const QString& text) override { title->setText(text); }

    QLabel* title;

private:
    // Ends with the widget, after which the weak pointers it gave out no longer lock.
    pantrel::ViewLifetime<PaneView> lifetime_{*this};
};

class ControllerWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        ContentRegistry::shared().add(kFacetta, "PaneController",
                                      [](QObject*) { return std::make_unique<PaneWidget>(); });
        // A plain QLabel is a widget but not a ControllerWidget, which the death test needs.
        ContentRegistry::shared().add(kFacetta, "LabelController",
                                      [](QObject*) { return std::make_unique<QLabel>(); });
    }
    void TearDown() override {
        ContentRegistry::shared().remove(kFacetta, "PaneController");
        ContentRegistry::shared().remove(kFacetta, "LabelController");
    }
};

TEST_F(ControllerWidgets, TheLoadedViewHoldsItsControllerWhichTalksToItOnlyWhileItExists) {
    auto controller = std::make_shared<PaneController>();
    std::unique_ptr<QWidget> view = facetta::loadView(controller);
    auto* pane = dynamic_cast<PaneWidget*>(view.get());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->controller(), controller);
    EXPECT_EQ(controller->steps, std::vector<std::string>{"loaded with its view"})
        << "bound before viewDidLoad, once";
    EXPECT_EQ(pane->title->text(), QStringLiteral("Loaded"));
    EXPECT_TRUE(controller->isViewLoaded());

    // The test still holds the controller, so only the widget goes away here.
    view.reset();
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_FALSE(controller->retitle(QStringLiteral("Late"))) << "the controller outlived its widget";
}

using ControllerWidgetsDeathTest = ControllerWidgets;

TEST_F(ControllerWidgetsDeathTest, NoControllerWidgetUnderTheTypeNameStops) {
    // Each death statement runs in a child process, so the stop does not end the test run. The
    // first name has no entry, the second has one of the wrong kind.
    EXPECT_DEATH(facetta::loadView(std::make_shared<PaneController>("MissingController")),
                 "Oh no! MissingController view absent");
    EXPECT_DEATH(facetta::loadView(std::make_shared<PaneController>("LabelController")),
                 "Oh no! LabelController view absent");
}

}  // namespace
