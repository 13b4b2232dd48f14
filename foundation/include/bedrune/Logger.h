#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/describe/Describe.h"

namespace bedrune {

// The process's one log: a plain-text file in the user's documents folder, written only while
// the logging flag of the standard user defaults is set, and emptied once it has grown past its
// size limit. Every line is built whole and appended with one write under a process-wide lock,
// so lines of several threads never interleave, and a line is on disk when its call returns.
class Logger {
    struct Private {
        explicit Private() = default;
    };

public:
    // A key kept in users' settings: its text never changes, or their saved choice is lost.
    static constexpr std::string_view kShouldUseLoggerKey = "com.mellox.foundation.shouldUseLogger";
    static constexpr std::string_view kInitialFileName = "208DD4F5-C6DC-4B79-84FC-1B1BF31E3D00.log";
    static constexpr std::int64_t kInitialFileSizeLimit = 10'485'760;

    // Made on first use; the documents folder is looked up (and made, mode 0700) then only.
    static std::shared_ptr<Logger> shared();
    // Drops the shared instance, so that the next use looks the folder up again (tests that
    // move HOME), with the initial file name and size limit.
    static void resetForTesting();

    // One line per item: the time-and-name prefix, the item's text and "\n". An item that is
    // blank (only white space and newlines) gets no prefix.
    template <platform::Describable... Items>
    static void log(const Items&... items) {
        const auto logger = shared();
        (logger->writeLine(platform::describe(items)), ...);
    }

    // Stores the flag only when it changes (false leaves an absent key absent).
    static void makeLogging(bool active);
    // Removes the flag: logging is then off.
    static void clearDefaults();
    // Later lines go to this file of the same folder; the old file stays as it is.
    static void changeFileName(std::string fileName);
    // A negative limit empties the file before every line.
    static void changeFileSizeLimit(std::int64_t limit);
    // Empties the file whatever the flag says (and makes an empty one when it is missing).
    static void clean();

    Logger(Private, std::optional<std::filesystem::path> directory);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // The text-stream operation: appends one piece, with the prefix when it is not blank.
    void write(std::string_view piece);

    // The file lines go to now; absent when the documents folder could not be had.
    std::optional<std::filesystem::path> filePath() const;

private:
    void writeLine(std::string_view item);
    void append(const std::string& text);

    const std::optional<std::filesystem::path> directory_;
    // Guarded by the process-wide file lock of Logger.cpp.
    std::string fileName_{kInitialFileName};
    std::int64_t fileSizeLimit_ = kInitialFileSizeLimit;
};

}  // namespace bedrune
