/*
 * Stands in for the DNS injector: it keeps each server address with its DNS list, then runs the
 * completion before `inject` returns, so the caller gets its answer inside its own call.
 */
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "nevari/DNSInjectable.h"
#include "testbed/Recorder.h"

namespace nevari::testing {

// Records every injection and answers it with `succeeds`.
class RecordingInjector : public DNSInjectable {
public:
    void inject(const std::string& server, const std::vector<std::string>& dnsAddresses,
                std::function<void(bool)> completion) override {
        injected.record({server, dnsAddresses});
        completion(succeeds);
    }
    bool succeeds = true;
    testbed::Recorder<std::pair<std::string, std::vector<std::string>>> injected;
};

}  // namespace nevari::testing
