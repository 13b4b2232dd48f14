#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "testbed/Recorder.h"
#include "tessary/VPNStatus.h"
#include "tessary/VPNStatusObserver.h"

namespace partola::testing {

// Records every status it is told, in order.
class RecordingStatusObserver : public tessary::VPNStatusObserver {
public:
    static std::shared_ptr<RecordingStatusObserver> create() { return std::make_shared<RecordingStatusObserver>(); }

    void vpnStatusDidChange(tessary::VPNStatus status) override { statuses.record(status); }

    // The statuses heard from the `from`-th on (counting from 0).
    std::vector<tessary::VPNStatus> heardSince(std::size_t from) const {
        auto heard = statuses.values();
        heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(std::min(from, heard.size())));
        return heard;
    }
    // Everything heard, as one line for a failure's message.
    std::string line() const {
        std::string text;
        for (const auto status : statuses.values()) text += std::string(tessary::rawValue(status)) + " ";
        return text;
    }

    testbed::Recorder<tessary::VPNStatus> statuses;
};

}  // namespace partola::testing
