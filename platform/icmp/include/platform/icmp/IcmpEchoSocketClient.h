#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/icmp/IcmpEchoClient.h"
#include "platform/icmp/IcmpEchoReporter.h"

namespace platform {

namespace detail {
class IcmpSocket;
class ReadinessWatch;
}  // namespace detail

// The ICMP echo client over a socket of the kernel. It opens an ICMP datagram ("ping") socket
// when the caller's group lies in net.ipv4.ping_group_range, and a raw socket (CAP_NET_RAW)
// where the kernel refuses that; without either the start fails. The first IPv4 address of the
// host is used, ICMPv6 when it has only IPv6 ones. Readiness is waited for on the layer's one
// I/O thread, so no thread stays busy while a reply is awaited.
class IcmpEchoSocketClient : public IcmpEchoClient, public std::enable_shared_from_this<IcmpEchoSocketClient> {
    struct Private {
        explicit Private() = default;
    };

public:
    enum class SocketKind { datagram, raw };

    static std::shared_ptr<IcmpEchoSocketClient> create(std::string hostName);
    // Makes socket clients.
    static IcmpEchoClientFactory factory();

    IcmpEchoSocketClient(Private, std::string hostName);
    ~IcmpEchoSocketClient() override;

    const std::string& hostName() const override { return hostName_; }
    void setDelegate(std::weak_ptr<IcmpEchoClientDelegate> delegate, std::shared_ptr<DispatchQueue> queue) override;
    // Resolves and opens the socket on the calling thread (so in its network namespace).
    void start() override;
    std::uint16_t sendPing() override;
    using IcmpEchoClient::stop;
    void stop(std::function<void()> whenClosed) override;

    // The kind of socket in use, once started.
    std::optional<SocketKind> socketKind() const;

private:
    void waitForReplies();
    void readReplies();

    const std::string hostName_;
    IcmpEchoReporter reporter_;
    mutable std::mutex mutex_;
    std::unique_ptr<detail::IcmpSocket> socket_;
    std::shared_ptr<detail::ReadinessWatch> watch_;
    std::uint16_t nextSequenceNumber_ = 0;
    std::set<std::uint16_t> sentSequenceNumbers_;
    bool started_ = false;
    bool stopped_ = false;
};

}  // namespace platform
