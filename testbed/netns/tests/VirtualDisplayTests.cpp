#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testbed/NetworkNamespace.h"
#include "testbed/RunProgram.h"
#include "testbed/VirtualDisplay.h"

namespace {

// What a client in the namespace sees of the display: "<width> <height>", or why it saw nothing.
std::string geometrySeenFrom(const testbed::NetworkNamespace& place, const std::string& display) {
    auto seen = place.runInside([&] {
        return testbed::runProgram(
            {"timeout", "20", "env", "DISPLAY=" + display, "xdotool", "getdisplaygeometry"});
    });
    if (!seen) return seen.error();
    if (!*seen) return seen->error();
    return (*seen)->output;
}

// A display of the machine's namespace, reached from the bed's namespaces through its socket file,
// keeps that file while tests start displays of the same number inside namespaces of their own.
TEST(VirtualDisplayTest, ADisplayInsideANamespaceLeavesTheSharedSocketFileToItsOwner) {
    auto shared = testbed::startVirtualDisplay({.sharedFile = true});
    ASSERT_TRUE(shared) << shared.error();
    auto inside = testbed::NetworkNamespace::create("vdi");
    auto elsewhere = testbed::NetworkNamespace::create("vde");
    ASSERT_TRUE(inside && elsewhere);
    ASSERT_EQ(geometrySeenFrom(**elsewhere, shared->name), "1280 800\n");

    // Inside, every number is free: its displays count up from the first until one takes the
    // shared display's number.
    std::vector<testbed::VirtualDisplay> own;
    while (own.empty() || own.back().name != shared->name) {
        ASSERT_LT(own.size(), 10U) << "no display inside took " << shared->name;
        auto started = (*inside)->runInside([] {
            return testbed::startVirtualDisplay({.extraArguments = {"-screen", "0", "640x480x24"}});
        });
        ASSERT_TRUE(started && *started) << (started ? started->error() : started.error());
        own.push_back(std::move(**started));
    }

    EXPECT_EQ(geometrySeenFrom(**inside, shared->name), "640 480\n");
    EXPECT_EQ(geometrySeenFrom(**elsewhere, shared->name), "1280 800\n");
}

}  // namespace
