#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "facetta/CoreEvent.h"
#include "facetta/UIAnalitycsManagement.h"

namespace facetta_testing {

// Keeps every event and trace line, in order, from any thread.
class RecordingAnalytics : public facetta::UIAnalitycsManagement {
public:
    void send(const facetta::CoreEvent& event) override;
    void trace(std::string_view line) override;

    std::vector<facetta::CoreEvent> events() const;
    std::vector<std::string> traces() const;

private:
    mutable std::mutex mutex_;
    std::vector<facetta::CoreEvent> events_;
    std::vector<std::string> traces_;
};

}  // namespace facetta_testing
