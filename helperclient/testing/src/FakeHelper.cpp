/*
 * Plays the helper's end of the socket: a listener accepts every peer, records each incoming call
 * and answers it from a table of scripts keyed by selector. A script stays in place until it is
 * replaced, so it serves repeated calls, while a selector without one is recorded and gets no
 * reply. One mutex guards both the scripts and the connection list, because the listener's handler
 * and the test's own thread use them.
 */
#include "helper_testing/FakeHelper.h"

#include <stdexcept>

#include "platform/dispatch/DispatchQueue.h"

namespace helper::testing {

FakeHelper::FakeHelper() : socket_(folder_.path() / "helper.sock") {
    auto fd = platform::XPCListener::bindSocket(socket_, 0600);
    if (!fd) throw std::runtime_error("cannot bind the fake helper's socket");
    listener_ = platform::XPCListener::create(
        *fd, [](const platform::PeerCredentials&) { return true; },
        [this](const std::shared_ptr<platform::XPCPeerConnection>& connection, platform::XPCMessage message) {
            std::optional<Script> script;
            {
                // The script is copied out under the lock, so recording, sending and closing below
                // run without holding it.
                std::lock_guard lock(mutex_);
                // A connection enters the list with its first message, so closeConnections()
                // cannot reach a peer that has sent nothing yet.
                if (std::find(connections_.begin(), connections_.end(), connection) == connections_.end()) {
                    connections_.push_back(connection);
                }
                if (const auto found = scripts_.find(message.selector); found != scripts_.end())
                    script = found->second;
            }
            calls_.record({message.selector, message.arguments});
            if (!script) return;
            // The two conditions cover three actions: reply only sends, close only closes, and
            // replyThenClose passes both in that order.
            if (script->action != Action::close)
                connection->send(platform::XPCMessage::reply(message.id, script->value));
            if (script->action != Action::reply) connection->close();
        },
        platform::DispatchQueue::serial("test.fakehelper"));
}

FakeHelper::~FakeHelper() { listener_->stop(); }

void FakeHelper::answer(const std::string& selector, nlohmann::ordered_json value, Action action) {
    std::lock_guard lock(mutex_);
    scripts_[selector] = {std::move(value), action};
}

void FakeHelper::send(const std::string& selector, nlohmann::ordered_json arguments) {
    listener_->broadcast(selector, arguments);
}

void FakeHelper::closeConnections() {
    std::vector<std::shared_ptr<platform::XPCPeerConnection>> connections;
    {
        std::lock_guard lock(mutex_);
        // The swap empties the list, so a second call closes only connections that have sent a
        // message since.
        connections.swap(connections_);
    }
    for (const auto& connection : connections) connection->close();
}

std::string FakeHelper::receivedText() const {
    std::string text;
    for (const auto& call : calls_.values()) text += call.selector + " " + call.arguments.dump() + "\n";
    return text;
}

}  // namespace helper::testing
