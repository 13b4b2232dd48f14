/*
 * Exercises building controllers by storyboard name from a shared registry of factories, and the
 * link between a controller and its view. The fixture registers two storyboards before each of its
 * tests and removes them afterwards. A storyboard enum value stands for a registered name through
 * rawValue, and that entry's factories build the controller. Asking for an absent controller, or
 * for one of another class than registered, ends the process with a message.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string_view>

#include "pantrel/Storyboard.h"
#include "pantrel/ViewLifetime.h"
#include "platform/bundle/Bundle.h"

namespace {

using pantrel::ControllerRegistry;
using pantrel::ViewController;
using pantrel::WindowController;

struct LocationsViewController : ViewController {
    static constexpr std::string_view kTypeName = "LocationsViewController";
    std::string_view typeName() const override { return kTypeName; }
};
struct OtherViewController : ViewController {
    static constexpr std::string_view kTypeName = "OtherViewController";
    std::string_view typeName() const override { return kTypeName; }
};

enum class TestStoryboard { locations, empty };

}  // namespace

// A specialization has to be declared in a namespace that encloses its template, so the unnamed
// namespace is closed before it and opened again after.
template <>
struct platform::RawValues<TestStoryboard> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "TestStoryboard";
    static constexpr std::array allCases{TestStoryboard::locations, TestStoryboard::empty};
};

namespace {

// These strings must match the names registered in SetUp, or lookups through the enum would find
// no entry.
std::string_view rawValue(TestStoryboard value) {
    return value == TestStoryboard::locations ? "TestLocations" : "TestEmpty";
}

class Storyboards : public ::testing::Test {
protected:
    void SetUp() override {
        ControllerRegistry::shared().add(
            std::nullopt, "TestLocations",
            {.initial = [] { return std::make_shared<LocationsViewController>(); },
             .byIdentifier = {{"LocationsViewController", [] { return std::make_shared<LocationsViewController>(); }},
                              {"OtherViewController", [] { return std::make_shared<OtherViewController>(); }},
                              {"Window", [] { return std::make_shared<WindowController>(); }}}});
        // An entry that exists but has no factories, for the missing initial controller in the
        // death test.
        ControllerRegistry::shared().add(std::nullopt, "TestEmpty", {});
    }
    void TearDown() override {
        ControllerRegistry::shared().remove(std::nullopt, "TestLocations");
        ControllerRegistry::shared().remove(std::nullopt, "TestEmpty");
    }
};

TEST_F(Storyboards, RightClassComesBackNewOnEachCall) {
    const auto board = pantrel::storyboard(TestStoryboard::locations);
    auto first = board.initial<LocationsViewController>();
    auto second = board.initial<LocationsViewController>();
    // Both pointers are still held, so two distinct objects cannot share an address; equality
    // would mean one shared instance or two nulls.
    EXPECT_NE(first, second);
    auto other = board.controller<OtherViewController>("OtherViewController");
    EXPECT_NE(other, nullptr);
    auto fromType = pantrel::instantiateFromStoryboard<LocationsViewController>(TestStoryboard::locations);
    EXPECT_NE(fromType, nullptr);
    EXPECT_NE(pantrel::instantiateInitial("TestLocations"), nullptr);
}

using StoryboardsDeathTest = Storyboards;

// Each statement dies in a child process, so this one goes on with its registry intact. A wrong
// class reads the same as a missing one: TestLocations has an initial controller, but it is not an
// OtherViewController. The messages match by case, with "Initial" from the storyboard reference
// and "initial" from the free function.
TEST_F(StoryboardsDeathTest, DefectsStopWithTheirMessages) {
    const auto locations = pantrel::storyboard(TestStoryboard::locations);
    const auto empty = pantrel::storyboard(TestStoryboard::empty);
    EXPECT_DEATH(empty.initial<ViewController>(), "Oh no! Initial controller absent");
    EXPECT_DEATH(locations.initial<OtherViewController>(), "Oh no! Initial controller absent");
    EXPECT_DEATH(locations.controller<LocationsViewController>("OtherViewController"),
                 "Oh no! OtherViewController controller absent");
    EXPECT_DEATH(locations.controller<ViewController>("Missing"), "Oh no! Missing controller absent");
    EXPECT_DEATH(pantrel::instantiateInitial("TestEmpty"), "Oh no! initial controller absent");
    EXPECT_DEATH(pantrel::instantiateInitial<WindowController>("TestLocations"), "Oh no! initial controller absent");
}

TEST_F(Storyboards, OneNameInTwoBundlesIsTwoEntries) {
    auto other = platform::Bundle::create({{"CFBundleIdentifier", "com.tavrin.tests.Other"}}, std::nullopt);
    ControllerRegistry::shared().add(std::string("com.tavrin.tests.Other"), "TestLocations",
                                     {.initial = [] { return std::make_shared<OtherViewController>(); }});
    const pantrel::StoryboardRef inOther{other, "TestLocations"};
    EXPECT_NE(inOther.initial<OtherViewController>(), nullptr);
    EXPECT_NE(pantrel::storyboard(TestStoryboard::locations).initial<LocationsViewController>(), nullptr);
    // The entry without a bundle must still build its own class, so the cast gives null; the check
    // before this one shows that it does build a controller.
    EXPECT_EQ(std::dynamic_pointer_cast<OtherViewController>(
                  ControllerRegistry::shared().makeInitial(std::nullopt, "TestLocations")),
              nullptr);
    // TearDown removes just the entries without a bundle, so this one has to go here.
    ControllerRegistry::shared().remove(std::string("com.tavrin.tests.Other"), "TestLocations");
}

// A controller outliving its widget must find neither the view nor a loaded view.
TEST(ViewLifetime, TheControllersViewExpiresWithTheWidgetWhileTheControllerLives) {
    struct View {
        int shown = 0;
    };
    auto controller = std::make_shared<LocationsViewController>();
    std::weak_ptr<View> held;
    EXPECT_FALSE(controller->isViewLoaded());
    {
        View view;
        // Declared after the view, so it is destroyed first and the weak pointer expires before
        // the view itself goes.
        const pantrel::ViewLifetime<View> lifetime(view);
        held = lifetime.view();
        controller->setLoadedView(lifetime.view());
        ASSERT_EQ(held.lock().get(), &view);
        held.lock()->shown = 1;
        EXPECT_EQ(view.shown, 1);
        EXPECT_TRUE(controller->isViewLoaded());
    }
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(held.lock(), nullptr);
    EXPECT_FALSE(controller->isViewLoaded());
}

}  // namespace
