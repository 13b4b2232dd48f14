#pragma once

#include <asio/posix/stream_descriptor.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "NetlinkSocket.h"

namespace platform::detail {

class RouteSubscriberList;

// Reads the event socket on the netlink thread and publishes what each wake-up brought as one
// change. It keeps itself alive while a read is pending; stop() ends that without waiting.
class RouteEventReader : public std::enable_shared_from_this<RouteEventReader> {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<RouteEventReader> start(NetlinkSocket socket,
                                                   std::weak_ptr<RouteSubscriberList> subscribers);

    RouteEventReader(Private, NetlinkSocket socket, std::weak_ptr<RouteSubscriberList> subscribers);

    void stop();

private:
    void waitForData();
    void readAvailable();

    asio::posix::stream_descriptor descriptor_;
    std::weak_ptr<RouteSubscriberList> subscribers_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace platform::detail
