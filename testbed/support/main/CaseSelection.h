#pragma once

// Which cases a test process runs.
//
// One test executable may hold the cases of several CTest registrations ("parts": its unit cases,
// its concurrency ones, its system ones), each made of its own source files, so that the build
// compiles and links them once. CTest names a part with the filter "@<part>", which stands for
// the cases defined in that part's files; the table of parts and files is generated into the
// executable (tavrin_tests in cmake/Tavrin.cmake).
//
// The cases of a unit-test part run in one process, as one CTest test named after the part.
// `scripts/test -R <regex>` still runs single cases: it writes one line per selected part,
// "<part> <gtest filter>", into the file that TAVRIN_CASE_SELECTION names, and a process started
// for that part takes its line from there.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testbed {

struct TestPartFile {
    const char* part;
    const char* file;
};

inline std::vector<TestPartFile>& testPartFiles() {
    static std::vector<TestPartFile> files;
    return files;
}

struct TestPartsRegistration {
    TestPartsRegistration(const TestPartFile* entries, std::size_t count) {
        testPartFiles().insert(testPartFiles().end(), entries, entries + count);
    }
};

namespace case_selection {

[[noreturn]] inline void refuse(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(2);
}

inline std::string normal(const char* file) { return std::filesystem::path(file).lexically_normal().string(); }

// Whether the table's absolute `listed` path names the file a case's `defined` path names. A file
// compiled on its own, outside a unity batch, may carry a path relative to the build folder
// ("../platform/x/Tests.cpp"), which ends the absolute one.
inline bool sameFile(const std::string& listed, std::string_view defined) {
    while (defined.starts_with("../")) defined.remove_prefix(3);
    if (listed == defined) return true;
    return !defined.starts_with('/') && listed.size() > defined.size() && listed.ends_with(defined) &&
           listed[listed.size() - defined.size() - 1] == '/';
}

// The gtest filter naming every case of `part`. A case whose file belongs to no part would never
// run under CTest, so it stops the process instead.
inline std::string filterOfPart(std::string_view part) {
    bool known = false;
    std::vector<std::pair<std::string, std::string_view>> owners;  // file, part
    for (const auto& entry : testPartFiles()) {
        known = known || part == entry.part;
        owners.emplace_back(normal(entry.file), entry.part);
    }
    if (!known) refuse("no test part named \"" + std::string(part) + "\" in this executable");
    std::string filter;
    const auto& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const auto& suite = *unit.GetTestSuite(s);
        for (int c = 0; c < suite.total_test_count(); ++c) {
            const auto& info = *suite.GetTestInfo(c);
            const std::string file = normal(info.file());
            std::string_view owner;
            for (const auto& [ownedFile, ownerPart] : owners) {
                if (sameFile(ownedFile, file)) owner = ownerPart;
            }
            if (owner.empty()) {
                refuse(std::string(suite.name()) + "." + info.name() + " is defined in " + file +
                       ", which no test part of this executable lists");
            }
            if (owner != part) continue;
            if (!filter.empty()) filter += ':';
            filter += std::string(suite.name()) + "." + info.name();
        }
    }
    // An empty positive filter would mean every case.
    return filter.empty() ? "-*" : filter;
}

// The line of `key` in the TAVRIN_CASE_SELECTION file, if there is one.
inline bool selectedCases(std::string_view key, std::string& filter) {
    const char* selection = std::getenv("TAVRIN_CASE_SELECTION");
    if (selection == nullptr) return false;
    std::ifstream file(selection);
    for (std::string line; std::getline(file, line);) {
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ' ') {
            filter = line.substr(key.size() + 1);
            return true;
        }
    }
    return false;
}

}  // namespace case_selection

// Called by every test main after gtest has read its flags.
inline void applyCaseSelection() {
    const std::string filter = GTEST_FLAG_GET(filter);
    if (!filter.starts_with('@')) return;
    const std::string_view part = std::string_view(filter).substr(1);
    std::string selected;
    if (case_selection::selectedCases(part, selected)) {
        GTEST_FLAG_SET(filter, selected);
        return;
    }
    GTEST_FLAG_SET(filter, case_selection::filterOfPart(part));
}

}  // namespace testbed
