/*
 * Sets up a real communicator that talks over a socket to a fake helper, with one observer
 * registered for statuses and for both kinds of log. Tests script the helper or send messages from
 * it, then wait on the observer's recorders, since deliveries may come on another thread.
 * Callbacks from the helper need a connection first, which connect() makes.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "helper/HelperCommunicator.h"
#include "helper_testing/FakeHelper.h"
#include "testbed/Recorder.h"

namespace helper::testing {

// Records every status its observer hears and every log observer call, on the delivering thread.
class RecordingObserver : public tessary::VPNStatusObserver,
                          public HelperOpenVPNLogObserver,
                          public HelperWireguardLogObserver {
public:
    void vpnStatusDidChange(tessary::VPNStatus status) override { statuses.record(status); }
    void handleLog(const std::string& text) override { openVPNLines.record(text); }
    void handleVPNError(const std::string& error, const std::optional<std::string>& message, bool isFatal) override {
        openVPNLines.record("error " + error + " " + platform::debugDescribe(message) + (isFatal ? " fatal" : ""));
    }
    void handleMessage(const std::string& text) override { wireguardLines.record(text); }
    void handleVPNError(const std::string& error, bool isFatal) override {
        // Errors share the recorder with messages so that a test can check their order; a fatal
        // error "x" becomes "error x fatal".
        wireguardLines.record("error " + error + (isFatal ? " fatal" : ""));
    }

    testbed::Recorder<tessary::VPNStatus> statuses;
    testbed::Recorder<std::string> openVPNLines;
    testbed::Recorder<std::string> wireguardLines;
};

// A communicator connected to a fake helper, with an observer of everything.
class CommunicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        communicator_ = HelperCommunicator::create("com.tavrin.macos.helper",
                                                   {.socketPath = helper_.socket(), .helperCopy = std::nullopt,
                                                    .root = std::nullopt, .createElevator = nullptr});
        // The observer converts to all three weak pointer types, so each call names the one it
        // means; passing observer_ itself would be ambiguous.
        communicator_->addObserver(std::weak_ptr<tessary::VPNStatusObserver>(observer_));
        communicator_->addObserver(std::weak_ptr<HelperOpenVPNLogObserver>(observer_));
        communicator_->addObserver(std::weak_ptr<HelperWireguardLogObserver>(observer_));
    }

    // Makes the connection by one answered command, so that callbacks can reach the client.
    void connect() {
        // The script stays set, so connect() can be called again after closeConnections(). Its
        // command also puts the connection on the fake helper's list, which closeConnections()
        // relies on.
        helper_.answer("isKillSwitchEnabled:", false);
        testbed::Recorder<std::optional<bool>> answers;
        communicator_->isKillSwitchEnabled([&answers](std::optional<bool> value) { answers.record(value); });
        ASSERT_TRUE(answers.waitForCount(1));
    }

    // Members are destroyed in reverse order, so the fixture gives up its communicator while the
    // fake helper is still listening.
    FakeHelper helper_;
    std::shared_ptr<HelperCommunicator> communicator_;
    std::shared_ptr<RecordingObserver> observer_ = std::make_shared<RecordingObserver>();
};

}  // namespace helper::testing
