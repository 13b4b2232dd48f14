/*
 * Checks how a compiler's path is matched to a listed source file, and how a part's name becomes a
 * filter of test cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "CaseSelection.h"

namespace {

TEST(CaseSelectionTest, APathTheCompilerGaveNamesTheListedFileWhenItEndsItAtAFolder) {
    struct Row {
        const char* defined;
        bool same;
    };
    const std::string listed = "/src/platform/x/tests/ATests.cpp";
    // Leading ".." steps must not count, or rows two and three would fail. "sts/ATests.cpp" is a
    // literal tail of the listed path but starts inside "tests", so a plain suffix comparison
    // would wrongly accept it.
    const Row rows[] = {
        {"/src/platform/x/tests/ATests.cpp", true},
        {"../platform/x/tests/ATests.cpp", true},  // a file compiled outside a unity batch
        {"../../platform/x/tests/ATests.cpp", true},
        {"platform/x/tests/ATests.cpp", true},
        {"x/tests/ATests.cpp", true},
        {"../platform/x/tests/BTests.cpp", false},
        {"sts/ATests.cpp", false},  // not at a folder's start
        {"/other/platform/x/tests/ATests.cpp", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(testbed::case_selection::sameFile(listed, row.defined), row.same) << row.defined;
    }
}

// This executable's one part lists this file, so its filter names this case.
TEST(CaseSelectionTest, APartsFilterNamesTheCasesOfItsFiles) {
    const auto filter = testbed::case_selection::filterOfPart("testbed_tests");
    EXPECT_NE(filter.find("CaseSelectionTest.APartsFilterNamesTheCasesOfItsFiles"), std::string::npos) << filter;
    // This case lives in another source file, so the filter must span the part's files; renaming
    // either case means changing its string here.
    EXPECT_NE(filter.find("ScopedEnvTest.RestoresSetAndUnsetVariablesAsTheyWere"), std::string::npos) << filter;
}

TEST(CaseSelectionDeathTest, APartTheExecutableDoesNotHoldStopsTheRun) {
    // The call runs in a child process, so its exit with code 2 leaves this run going; the message
    // is matched against the child's stderr.
    EXPECT_EXIT(testbed::case_selection::filterOfPart("no_such_tests"), ::testing::ExitedWithCode(2),
                "no test part named \"no_such_tests\"");
}

}  // namespace
