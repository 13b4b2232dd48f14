// The engine's bed tests run in a network namespace of their own, entered before any thread
// starts: the proxy's far end joins it by a link of its own, and the proxy core, a child of the
// test, reaches the far end from there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "testbed/ProxyFarEnd.h"

int main(int argc, char** argv) {
    if (const auto entered = testbed::ProxyFarEnd::enterOwnNetworkNamespace(); !entered) {
        std::fprintf(stderr, "%s\n", entered.error().c_str());
        return 1;
    }
    ::testing::InitGoogleMock(&argc, argv);
    // The dispatch pool has threads: fork-based death tests must re-execute the binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
