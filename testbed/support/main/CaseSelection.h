#pragma once

// The cases of a unit-test executable run in one process, as one CTest test named after the
// executable. `scripts/test -R <regex>` still runs single cases: it writes one line per selected
// executable, "<executable> <gtest filter>", into the file that TAVRIN_CASE_SELECTION names, and
// an executable started without a filter of its own takes its line from there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace testbed {

inline void applyCaseSelection(std::string_view program) {
    const char* selection = std::getenv("TAVRIN_CASE_SELECTION");
    if (selection == nullptr || GTEST_FLAG_GET(filter) != "*") return;
    const std::string_view name = program.substr(program.rfind('/') + 1);
    std::ifstream file(selection);
    for (std::string line; std::getline(file, line);) {
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ' ') {
            GTEST_FLAG_SET(filter, line.substr(name.size() + 1));
            return;
        }
    }
}

}  // namespace testbed
