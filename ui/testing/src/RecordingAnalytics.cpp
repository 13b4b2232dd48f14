/*
 * Records events and trace lines under one mutex, so sending and reading may happen on different
 * threads.
 */
#include "facetta_testing/RecordingAnalytics.h"

namespace facetta_testing {

void RecordingAnalytics::send(const facetta::CoreEvent& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
}

void RecordingAnalytics::trace(std::string_view line) {
    std::lock_guard lock(mutex_);
    traces_.emplace_back(line);
}

std::vector<facetta::CoreEvent> RecordingAnalytics::events() const {
    std::lock_guard lock(mutex_);
    // Copied under the lock, so later events do not change the caller's list.
    return events_;
}

std::vector<std::string> RecordingAnalytics::traces() const {
    std::lock_guard lock(mutex_);
    return traces_;
}

}  // namespace facetta_testing
