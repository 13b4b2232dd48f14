#pragma once

#include <memory>

#include "testbed/Recorder.h"
#include "tessary/VPNStatus.h"
#include "tessary/VPNStatusObserver.h"

namespace partola::testing {

// Records every status it is told, in order.
class RecordingStatusObserver : public tessary::VPNStatusObserver {
public:
    static std::shared_ptr<RecordingStatusObserver> create() { return std::make_shared<RecordingStatusObserver>(); }

    void vpnStatusDidChange(tessary::VPNStatus status) override { statuses.record(status); }

    testbed::Recorder<tessary::VPNStatus> statuses;
};

}  // namespace partola::testing
