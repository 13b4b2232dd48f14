#include "tavrin/FootprintStorage.h"

#include <ctime>

#include "platform/describe/LoggableText.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/TimerService.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ReadFile.h"

namespace tavrin {
namespace {

// The footprints file is ours and small; anything larger was not written by us.
constexpr std::size_t kMaxFootprintsFileSize = 1024 * 1024;

// A date's standard text form: "2026-12-15 09:42:31 +0000".
std::string footprintDate(std::chrono::system_clock::time_point date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return std::string(text, length);
}

}  // namespace

std::shared_ptr<FootprintStorage> FootprintStorage::create(std::optional<std::filesystem::path> fileURL,
                                                           platform::Redactor redactor) {
    return std::make_shared<FootprintStorage>(Private{}, std::move(fileURL), std::move(redactor));
}

FootprintStorage::FootprintStorage(Private, std::optional<std::filesystem::path> fileURL,
                                   platform::Redactor redactor)
    : fileURL_(std::move(fileURL)),
      redactor_(std::move(redactor)),
      synchronizationQueue_(platform::DispatchQueue::serial(std::string(kQueueLabel))) {}

void FootprintStorage::add(std::string text, ApplicationTraceCategory category, std::optional<Data> data) {
    enqueueLine(std::move(text), rawValue(category), std::move(data));
}

void FootprintStorage::add(std::string text, facetta::UITraceCategory category, std::optional<Data> data) {
    enqueueLine(std::move(text), rawValue(category), std::move(data));
}

void FootprintStorage::add(std::string text, tessary::EventCategory category, std::optional<Data> data) {
    enqueueLine(std::move(text), rawValue(category), std::move(data));
}

void FootprintStorage::enqueueLine(std::string text, std::string_view categoryName,
                                   std::optional<Data> data) {
    std::weak_ptr<FootprintStorage> weak = weak_from_this();
    synchronizationQueue_->asyncBarrier([weak, text = std::move(text), categoryName, data = std::move(data)] {
        if (auto self = weak.lock()) self->addLine(text, categoryName, data);
    });
}

std::optional<std::string> FootprintStorage::read() const {
    if (!fileURL_) return std::nullopt;
    auto contents = platform::readFile(*fileURL_, kMaxFootprintsFileSize);
    if (!contents) return std::nullopt;
    return std::string(contents->begin(), contents->end());
}

void FootprintStorage::clear() {
    std::weak_ptr<FootprintStorage> weak = weak_from_this();
    synchronizationQueue_->asyncBarrier([weak] {
        if (auto self = weak.lock()) self->footprints_.clear();
    });
}

std::vector<std::string> FootprintStorage::footprints() {
    return synchronizationQueue_->sync([this] {
        writeIfPending();
        return footprints_;
    });
}

void FootprintStorage::addLine(std::string_view text, std::string_view categoryName,
                               const std::optional<Data>& data) {
    // The texts may come from outside (an answer's headers, a file's name): each is cut to its
    // bound before the line is redacted, and escaped, so one footprint stays one short line.
    const auto bounded = [](std::string_view piece) { return platform::loggableText(piece, kMaximumFieldBytes); };
    std::string line = "[" + footprintDate(platform::TimerService::shared().wallNow()) + "] <";
    line.append(categoryName).append(">: \"").append(bounded(text)).append("\"");
    if (data) {
        for (const auto& [key, value] : *data)
            line.append(" [").append(bounded(key)).append(" : ").append(bounded(value)).append("]");
    }
    if (footprints_.size() >= kCount) footprints_.pop_back();
    footprints_.insert(footprints_.begin(), redactor_.redact(line));
    scheduleWrite();
}

// Each write syncs the file and its folder to disk; footprints that arrive in a burst share one
// write, queued behind them, which then holds them all.
void FootprintStorage::scheduleWrite() {
    if (writePending_) return;
    writePending_ = true;
    std::weak_ptr<FootprintStorage> weak = weak_from_this();
    synchronizationQueue_->asyncBarrier([weak] {
        if (auto self = weak.lock()) self->writeIfPending();
    });
}

void FootprintStorage::writeIfPending() {
    if (!writePending_) return;
    writePending_ = false;
    writeFile();
}

// Atomically and private: a crash mid-write must not leave half a trail, and the trail is the
// user's business only.
void FootprintStorage::writeFile() const {
    if (!fileURL_) return;
    std::string joined;
    for (std::size_t i = 0; i < footprints_.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += footprints_[i];
    }
    (void)platform::writeFileAtomically(*fileURL_, joined, 0600);
}

}  // namespace tavrin
