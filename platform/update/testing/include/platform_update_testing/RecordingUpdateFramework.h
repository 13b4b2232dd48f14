#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/update/UpdateFramework.h"

namespace platform_update_testing {

// The update framework as its driver sees it: every call, in order ("feed <address or none>",
// "information", "background", "user"), on the caller's thread.
class RecordingUpdateFramework final : public platform::UpdateFramework {
public:
    void setFeedURL(std::optional<std::string> feedURL) override {
        calls.push_back("feed " + feedURL.value_or("none"));
    }
    void checkForUpdateInformation() override { calls.push_back("information"); }
    void checkForUpdatesInBackground() override { calls.push_back("background"); }
    void checkForUpdates() override { calls.push_back("user"); }

    std::vector<std::string> calls;
};

}  // namespace platform_update_testing
