#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/error/Error.h"

namespace platform {

class DispatchQueue;

// What an ICMP echo client reports, each call on the queue its owner named.
class IcmpEchoClientDelegate {
public:
    virtual ~IcmpEchoClientDelegate() = default;

    // The host resolved to `address` (numeric text) and the socket is open.
    virtual void icmpEchoClientDidStart(const std::string& address) = 0;
    // The host did not resolve, or no socket could be opened.
    virtual void icmpEchoClientDidFail(const Error& error) = 0;
    virtual void icmpEchoClientDidFailToSendPacket(const std::vector<std::uint8_t>& packet,
                                                   std::uint16_t sequenceNumber, const Error& error) = 0;
    // An echo reply from the host to a request this client sent, with that request's number.
    virtual void icmpEchoClientDidReceiveReply(const std::vector<std::uint8_t>& packet,
                                               std::uint16_t sequenceNumber) = 0;
};

// Sends ICMP echo requests to one host and reports the replies. Making one opens nothing;
// start() resolves the host and opens the socket, stop() closes it. No callback runs inside a
// call of the client, and none runs once stop() has returned.
class IcmpEchoClient {
public:
    virtual ~IcmpEchoClient() = default;

    virtual const std::string& hostName() const = 0;
    // Held weakly; call before start().
    virtual void setDelegate(std::weak_ptr<IcmpEchoClientDelegate> delegate,
                             std::shared_ptr<DispatchQueue> queue) = 0;
    // Reports started or failed. Only the first call counts.
    virtual void start() = 0;
    // Sends one request with the default payload and gives its sequence number; a failure is
    // reported through the delegate.
    virtual std::uint16_t sendPing() = 0;
    // Closes the socket; `whenClosed` runs once it is closed (never inside this call), so that
    // a caller can count sockets exactly.
    virtual void stop(std::function<void()> whenClosed) = 0;
    void stop() { stop(nullptr); }
};

using IcmpEchoClientFactory = std::function<std::shared_ptr<IcmpEchoClient>(const std::string& hostName)>;

}  // namespace platform
