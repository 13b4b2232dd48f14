/*
 * Runs the module against scripted collaborators and keeps what came out of it for a test to
 * compare. A test registers a back-end with backend(), scripts the answers of source, drives
 * module, then reads the statuses, breadcrumbs, engine events and errors collected on the way. The
 * constructor hands the module the same source, error handler and provider that the fixture holds,
 * so a script changed in mid-test still takes effect.
 */
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineRecords.h"
#include "testbed/LogCapture.h"
#include "RecordingStatusObserver.h"
#include "ScriptedBackend.h"
#include "ScriptedReachability.h"
#include "ScriptedServerSource.h"
#include "conduxa/Conduxa.h"

namespace conduxa::testing {

// The main application's back-ends: one scripted back-end per protocol that has one.
class ScriptedManagerProvider : public VPNManagerProviding {
public:
    std::shared_ptr<partola::VPNBackend> manager(partola::VPNProtocol protocol) override {
        // Uses find because indexing would insert a null entry for a protocol that has no
        // back-end.
        const auto found = backends.find(protocol);
        return found == backends.end() ? nullptr : found->second;
    }
    void stopManagers(partola::VPNProtocol except) override { stopped.record(except); }

    std::map<partola::VPNProtocol, std::shared_ptr<ScriptedBackend>> backends;
    testbed::Recorder<partola::VPNProtocol> stopped;
};

class FixedPublicKey : public PublicKeyProviding {
public:
    std::string publicKey() const override { return "PUBLIC-KEY"; }
};

// The module over scripted back-ends, a scripted configuration source and a reachability probe
// that answers at once, with log, breadcrumbs and engine events captured.
struct ConduxaTest : ::testing::Test {
    testbed::LogCapture log;
    // Declared before module, so capturing is in place when the constructor configures it.
    EngineRecords records;
    std::shared_ptr<ScriptedServerSource> source = std::make_shared<ScriptedServerSource>();
    std::shared_ptr<tessary::NetworkErrorHandler> errorHandler = tessary::NetworkErrorHandler::create();
    testbed::Recorder<std::string> reportedErrors;
    std::shared_ptr<ScriptedManagerProvider> managers = std::make_shared<ScriptedManagerProvider>();
    std::shared_ptr<Conduxa> module;
    std::shared_ptr<partola::testing::RecordingStatusObserver> observer = partola::testing::RecordingStatusObserver::create();

    ScriptedReachability reachability;

    ConduxaTest() {
        errorHandler->setHandler([this](const platform::Error& error) { reportedErrors.record(error.description()); });
        module = Conduxa::configured([this](Conduxa::Context& context) {
            context.gorvathProvider = source;
            context.networkErrorHandler = errorHandler;
            context.managerProvider = managers;
            context.publicKeyProvider = std::make_shared<FixedPublicKey>();
        });
        module->addObserver(observer);
    }
    ~ConduxaTest() override {
        // One-shots that never fired hold the module, which holds the provider of their back-end.
        managers->backends.clear();
    }

    // The provider looks the map up on each call, so a back-end can be added although the module
    // already exists. A second call for the same protocol replaces the entry.
    std::shared_ptr<ScriptedBackend> backend(partola::VPNProtocol protocol, BackendScript script = {}) {
        auto made = std::make_shared<ScriptedBackend>(std::move(script));
        managers->backends[protocol] = made;
        return made;
    }

    // The observer's statuses, printed as the scenario's line.
    std::vector<tessary::VPNStatus> sequence(const partola::testing::RecordingStatusObserver& seen) const {
        // One copy serves both the printed line and the result, so the two agree even if another
        // status arrives meanwhile.
        const auto statuses = seen.statuses.values();
        std::string line;
        for (const auto status : statuses) line += (line.empty() ? "" : ", ") + tessary::description(status);
        // current_test_info() is null outside a running test, so call this from a test body.
        std::cout << ::testing::UnitTest::GetInstance()->current_test_info()->name() << ": " << line << "\n";
        return statuses;
    }
    std::vector<tessary::VPNStatus> sequence() const { return sequence(*observer); }
};

}  // namespace conduxa::testing
