/*
 * Checks three helpers that run a block on a value: `with` returns a changed copy, `then` returns
 * the same object, and `apply` lets the block read the value. The cases turn on what gets copied,
 * a plain struct or a shared pointer, and on exceptions from the block reaching the caller.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bedrune/Then.h"

namespace {

struct Settings {
    std::string name = "default";
    int port = 0;
};

struct Controller {
    int configured = 0;
};

TEST(ThenTest, WithChangesACopyAndLeavesTheOriginal) {
    const Settings original;
    const auto changed = bedrune::with(original, [](Settings& settings) {
        settings.name = "changed";
        settings.port = 443;
    });
    EXPECT_EQ(changed.name, "changed");
    EXPECT_EQ(changed.port, 443);
    EXPECT_EQ(original.name, "default");
}

TEST(ThenTest, WithOnAnObjectChangesThatObject) {
    auto controller = std::make_shared<Controller>();
    // What is copied here is the shared pointer, not the Controller, so the block's change shows
    // through the original handle and both compare equal.
    const auto same = bedrune::with(controller, [](std::shared_ptr<Controller>& c) { ++c->configured; });
    EXPECT_EQ(same, controller);
    EXPECT_EQ(controller->configured, 1);
}

TEST(ThenTest, ThenReturnsTheIdenticalObject) {
    auto controller = std::make_shared<Controller>();
    const auto returned = bedrune::then(controller, [](const auto& c) { c->configured = 5; });
    EXPECT_EQ(returned.get(), controller.get());
    EXPECT_EQ(controller->configured, 5);
}

TEST(ThenTest, ApplyCallsTheBlockWithTheValue) {
    const Settings settings{"named", 8080};
    int seenPort = 0;
    bedrune::apply(settings, [&](const Settings& s) { seenPort = s.port; });
    EXPECT_EQ(seenPort, 8080);
}

// The blocks throw before changing anything, and `original` is const, so the closing check
// confirms it is still at its default.
TEST(ThenTest, ErrorsOfTheBlockPassThrough) {
    const Settings original;
    EXPECT_THROW(bedrune::with(original, [](Settings&) { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_THROW(bedrune::apply(original, [](const Settings&) { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_THROW(
        bedrune::then(std::make_shared<Controller>(), [](const auto&) { throw std::runtime_error("no"); }),
        std::runtime_error);
    EXPECT_EQ(original.name, "default");
}

}  // namespace
