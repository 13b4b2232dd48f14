#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "facetta/UITraceCategory.h"
#include "platform/reports/Redactor.h"
#include "tavrin/ApplicationTraceCategory.h"
#include "tessary/EventCategory.h"

namespace platform {
class DispatchQueue;
}

namespace tavrin {

// The short trail of what happened last, for crash reports: the 50 newest lines in memory, newest
// first, rewritten into the footprints file after every change. Lines are redacted before they
// are kept, since the file travels with crash reports.
class FootprintStorage : public std::enable_shared_from_this<FootprintStorage> {
    struct Private {
        explicit Private() = default;
    };

public:
    // Entries show in a line in the order given here, which is why this is a list of pairs and
    // not a sorted map.
    using Data = std::vector<std::pair<std::string, std::string>>;

    static constexpr std::size_t kCount = 50;
    // The most bytes kept of a footprint's text and of each key and value of its data.
    static constexpr std::size_t kMaximumFieldBytes = 512;
    static constexpr std::string_view kQueueLabel = "FootprintQueue";

    // Without a file, footprints stay in memory only.
    static std::shared_ptr<FootprintStorage> create(std::optional<std::filesystem::path> fileURL,
                                                    platform::Redactor redactor = platform::Redactor());

    FootprintStorage(Private, std::optional<std::filesystem::path> fileURL, platform::Redactor redactor);

    // Return at once; the line is built and stored on the storage's queue.
    void add(std::string text, ApplicationTraceCategory category, std::optional<Data> data = std::nullopt);
    void add(std::string text, facetta::UITraceCategory category, std::optional<Data> data = std::nullopt);
    void add(std::string text, tessary::EventCategory category, std::optional<Data> data = std::nullopt);

    // The file's whole text, read on the caller's thread; absent without a file or when unreadable.
    std::optional<std::string> read() const;

    // Empties the list in memory; the file keeps its text until the next footprint.
    void clear();

    // The lines, newest first, once every change asked for before has been made (and written).
    std::vector<std::string> footprints();

    const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }

private:
    // Category names are the enumerations' raw values, which live for the whole program.
    void enqueueLine(std::string text, std::string_view categoryName, std::optional<Data> data);
    void addLine(std::string_view text, std::string_view categoryName, const std::optional<Data>& data);
    void scheduleWrite();
    void writeIfPending();
    void writeFile() const;

    const std::optional<std::filesystem::path> fileURL_;
    const platform::Redactor redactor_;
    const std::shared_ptr<platform::DispatchQueue> synchronizationQueue_;
    // Confined to synchronizationQueue_.
    std::vector<std::string> footprints_;
    bool writePending_ = false;
};

}  // namespace tavrin
