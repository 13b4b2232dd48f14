#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CaseSelection.h"
#include "testbed/DeathTestFolder.h"

int main(int argc, char** argv) {
    const testbed::DeathTestFolder deathTestFolder(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    testbed::applyCaseSelection();
    // The dispatch pool has threads: fork-based death tests must re-execute the binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
