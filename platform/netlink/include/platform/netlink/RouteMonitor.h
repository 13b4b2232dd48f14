#pragma once

#include <asio/ip/address.hpp>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/error/Error.h"
#include "platform/netlink/InterfaceAddress.h"
#include "platform/netlink/InterfaceInfo.h"
#include "platform/netlink/Route.h"
#include "platform/netlink/RouteChanges.h"
#include "platform/netlink/RouteSubscription.h"

namespace platform {

class DispatchQueue;

namespace detail {
struct NetlinkMessage;
class NetlinkSocket;
class RouteEventReader;
class RouteSubscriberList;
}  // namespace detail

// Watches the kernel's link, address and route tables over rtnetlink and answers questions about
// them. Both of its sockets belong to the network namespace of the thread that called create(),
// so a monitor made inside a namespace keeps watching and asking there from any thread.
class RouteMonitor {
    struct Private {
        explicit Private() = default;
    };

public:
    using Handler = std::function<void(const RouteChanges&)>;

    // Opens the event socket (link, IPv4 and IPv6 address and route groups, IPv4 rules) and the
    // query socket.
    static std::expected<std::shared_ptr<RouteMonitor>, Error> create();

    RouteMonitor(Private, std::unique_ptr<detail::NetlinkSocket> querySocket,
                 std::shared_ptr<detail::RouteSubscriberList> subscribers,
                 std::shared_ptr<detail::RouteEventReader> reader);
    RouteMonitor(const RouteMonitor&) = delete;
    RouteMonitor& operator=(const RouteMonitor&) = delete;
    // Stops reading without waiting for the reader.
    ~RouteMonitor();

    // Calls the handler on the queue after each change. Changes that arrive while a call is
    // still queued merge into that call, so a burst of kernel messages gives few calls.
    [[nodiscard]] RouteSubscription subscribe(std::shared_ptr<DispatchQueue> queue, Handler handler);

    // The route the kernel would use towards the address; absent when it has none.
    std::expected<std::optional<Route>, Error> routeTo(const asio::ip::address& address) const;
    // The default routes (IPv4, then IPv6) of the main table, each next hop of a multipath route
    // as one entry.
    std::expected<std::vector<Route>, Error> defaultRoutes() const;
    std::expected<bool, Error> hasDefaultRoute() const;
    // The IPv4 routes of every table (local included), each next hop of a multipath route as one
    // entry, in the kernel's order.
    std::expected<std::vector<TableRoute>, Error> ipv4Routes() const;
    // Every link, with its kind.
    std::expected<std::vector<InterfaceInfo>, Error> links() const;
    // The interface with that index; absent when there is none.
    std::expected<std::optional<InterfaceInfo>, Error> interface(int index) const;
    // Every address of every interface.
    std::expected<std::vector<InterfaceAddress>, Error> addresses() const;

private:
    // One request on the query socket; the answer's messages, or the kernel's error.
    std::expected<std::vector<detail::NetlinkMessage>, Error> query(
        std::uint16_t type, std::uint16_t flags, const std::vector<std::uint8_t>& body) const;
    // A dump request; every message that `parse` reads (to an optional) is kept, the rest skipped.
    template <class Parse>
    auto dump(std::uint16_t type, const std::vector<std::uint8_t>& body, Parse parse) const
        -> std::expected<std::vector<typename std::invoke_result_t<Parse&, const detail::NetlinkMessage&>::value_type>,
                         Error>;

    mutable std::mutex queryMutex_;  // one request at a time on the query socket
    std::unique_ptr<detail::NetlinkSocket> querySocket_;
    std::shared_ptr<detail::RouteSubscriberList> subscribers_;
    std::shared_ptr<detail::RouteEventReader> reader_;
};

}  // namespace platform
