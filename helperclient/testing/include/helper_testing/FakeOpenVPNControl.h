/*
 * Declares a test double for OpenVPN control that takes its status side from FakeStatusControl and
 * adds log observers of its own. A test reads the public recorders and counter to see which
 * commands were given, and calls the report methods to play the helper's part.
 */
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "helper_testing/FakeStatusControl.h"
#include "testbed/Recorder.h"

namespace helper::testing {

// The helper client's OpenVPN commands, recorded; the test plays the helper's reports.
class FakeOpenVPNControl : public FakeStatusControl, public OpenVPNControl {
public:
    // Holds copies, because the arguments of a start are references that may not outlive the call.
    struct Start {
        std::string username;
        std::string password;
        std::string config;
    };

    static std::shared_ptr<FakeOpenVPNControl> create() { return std::make_shared<FakeOpenVPNControl>(); }

    using FakeStatusControl::addObserver;
    using FakeStatusControl::removeObserver;
    void startOpenVPNTunnel(const std::string& username, const std::string& password,
                            const std::string& config) override;
    void stopOpenVPNTunnel() override;
    void refreshOpenVPNStatus() override;
    // Declaring this overload hides the inherited ones of the same name, which is why the
    // using-declarations above are needed.
    void addObserver(std::weak_ptr<HelperOpenVPNLogObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override;
    void removeObserver(const HelperOpenVPNLogObserver* observer) override;

    void reportEvent(const std::string& text);
    void reportError(const std::string& error, const std::optional<std::string>& message, bool isFatal);

    testbed::Recorder<Start> starts;
    testbed::Recorder<bool> stops;
    // Atomic, so a test can read it while another thread raises it.
    std::atomic<int> refreshes{0};

private:
    tessary::ObserviationHandler<HelperOpenVPNLogObserver> logObservers_;
};

}  // namespace helper::testing
