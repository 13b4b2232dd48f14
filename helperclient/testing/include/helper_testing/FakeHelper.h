#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/xpc/XPCListener.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"

namespace helper::testing {

// A helper in the test's own process: a listener whose answers each test scripts. A selector
// without a script gets no answer at all (the call stays pending).
class FakeHelper {
public:
    struct Call {
        std::string selector;
        nlohmann::ordered_json arguments;
    };
    enum class Action { reply, close, replyThenClose };

    FakeHelper();
    ~FakeHelper();

    void answer(const std::string& selector, nlohmann::ordered_json value, Action action = Action::reply);
    void closeOn(const std::string& selector) { answer(selector, nullptr, Action::close); }
    // A callback to every connected client.
    void send(const std::string& selector, nlohmann::ordered_json arguments);
    // Closes every connection (the helper went away); it accepts new ones.
    void closeConnections();

    const std::filesystem::path& socket() const { return socket_; }
    const testbed::Recorder<Call>& calls() const { return calls_; }
    // Every frame's text as received, for searching.
    std::string receivedText() const;

private:
    struct Script {
        nlohmann::ordered_json value;
        Action action;
    };

    testbed::TempDir folder_;
    std::filesystem::path socket_;
    std::shared_ptr<platform::XPCListener> listener_;
    testbed::Recorder<Call> calls_;
    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_;
    std::vector<std::shared_ptr<platform::XPCPeerConnection>> connections_;
};

}  // namespace helper::testing
