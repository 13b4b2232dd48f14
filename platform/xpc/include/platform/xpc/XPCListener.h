#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/error/Error.h"
#include "platform/xpc/PeerCredentials.h"
#include "platform/xpc/XPCMessage.h"

namespace platform {

class DispatchQueue;

namespace detail {
class XPCAcceptor;
class XPCStream;
}

// One admitted peer of a listener. Frames are written whole and in order, so replies and callbacks
// of several threads never interleave; a send never waits for the peer: what the socket does not
// take is written later, and a peer that leaves too much unread is closed.
class XPCPeerConnection {
public:
    virtual ~XPCPeerConnection() = default;

    virtual const PeerCredentials& peer() const = 0;
    // False when the connection is closed or the peer stopped reading (it is then closed).
    virtual bool send(const XPCMessage& message) = 0;
    virtual void close() = 0;
};

// The helper's end: accepts on a listening Unix-domain socket and hands each peer's kernel
// credentials to the admission function before a byte is read. A refused peer is closed
// without a frame. Messages of admitted peers arrive in order on the given queue; a peer that
// sends a frame that does not decode is closed. Only a few messages of one peer are queued or
// handled at once (the rest wait in its socket), so that one peer's backlog never stands before
// another's calls, and the queued messages of a peer that hung up are dropped unhandled. Out of
// descriptors, accepting backs off instead of retrying at once.
class XPCListener : public std::enable_shared_from_this<XPCListener> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Admission = std::function<bool(const PeerCredentials& peer)>;
    using MessageHandler = std::function<void(const std::shared_ptr<XPCPeerConnection>& connection, XPCMessage message)>;

    // A listening socket at `path` (an old socket there is replaced), with the given mode.
    static std::expected<int, Error> bindSocket(const std::filesystem::path& path, mode_t mode);
    // The sockets systemd passed (LISTEN_PID is this process, LISTEN_FDS at least `count`),
    // from descriptor 3 on; an empty list when none were passed. The variables are cleared.
    static std::vector<int> systemdSockets(int count);

    // Takes over the listening descriptor and starts accepting.
    static std::shared_ptr<XPCListener> create(int listeningSocket, Admission admit, MessageHandler handler,
                                               std::shared_ptr<DispatchQueue> queue);

    XPCListener(Private, int listeningSocket, Admission admit, MessageHandler handler,
                std::shared_ptr<DispatchQueue> queue);
    ~XPCListener();
    XPCListener(const XPCListener&) = delete;
    XPCListener& operator=(const XPCListener&) = delete;

    // Sends a callback to every admitted, open connection.
    void broadcast(const std::string& selector, const nlohmann::ordered_json& arguments);
    // Stops accepting and closes every connection.
    void stop();

private:
    void accepted(int socket);

    std::shared_ptr<detail::XPCAcceptor> acceptor_;
    const Admission admit_;
    const MessageHandler handler_;
    const std::shared_ptr<DispatchQueue> queue_;

    std::mutex mutex_;
    std::vector<std::weak_ptr<XPCPeerConnection>> connections_;
};

}  // namespace platform
