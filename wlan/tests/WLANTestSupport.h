#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bedrune/Logger.h"
#include "skyvet/WLANRecordStore.h"
#include "testbed/Files.h"

namespace skyvet_test {

// The list kept in memory, handing out the very records it holds, as the secured file does.
class InMemoryWLANRecordStore : public skyvet::WLANRecordStore {
public:
    std::optional<Records> read() override {
        std::lock_guard lock(mutex_);
        return records_;
    }
    void write(const Records& records) override {
        std::lock_guard lock(mutex_);
        records_ = records;
        ++writes_;
    }
    std::size_t writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<Records> records_;
    std::size_t writes_ = 0;
};

// Turns the log on for one test (in the test's home, which must be in place first) and reads it.
class LogCapture {
public:
    LogCapture() {
        bedrune::Logger::resetForTesting();
        bedrune::Logger::makeLogging(true);
    }
    ~LogCapture() { bedrune::Logger::resetForTesting(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const {
        const auto path = bedrune::Logger::shared()->filePath();
        return path ? testbed::readFile(*path).value_or(std::string()) : std::string();
    }
    std::size_t count(const std::string& piece) const {
        const std::string all = text();
        std::size_t found = 0;
        for (auto at = all.find(piece); at != std::string::npos; at = all.find(piece, at + piece.size())) ++found;
        return found;
    }
    bool contains(const std::string& piece) const { return count(piece) > 0; }
};

}  // namespace skyvet_test
