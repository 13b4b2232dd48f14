#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "helper_testing/FakeStatusControl.h"
#include "testbed/Recorder.h"

namespace helper::testing {

// The helper client's WireGuard commands, recorded; the test plays the helper's reports.
class FakeWireguardControl : public FakeStatusControl, public WireguardVPNControl {
public:
    struct Start {
        MLWireguardConfiguration configuration;
        std::string toolPath;
    };

    static std::shared_ptr<FakeWireguardControl> create() { return std::make_shared<FakeWireguardControl>(); }

    using FakeStatusControl::addObserver;
    using FakeStatusControl::removeObserver;
    void startWireguardTunnel(const MLWireguardConfiguration& configuration, const std::string& toolPath) override;
    void stopWireguardTunnel() override;
    void refreshWireguardStatus() override;
    void addObserver(std::weak_ptr<HelperWireguardLogObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override;
    void removeObserver(const HelperWireguardLogObserver* observer) override;

    // The helper's state number, read as the helper client reads it (0 to 4; others ignored).
    void reportState(int number);
    // An error as the helper client passes it on: the error, then its framed copy as a message.
    void reportError(const std::string& error, bool isFatal);

    testbed::Recorder<Start> starts;
    testbed::Recorder<bool> stops;
    std::atomic<int> refreshes{0};

private:
    tessary::ObserviationHandler<HelperWireguardLogObserver> logObservers_;
};

}  // namespace helper::testing
