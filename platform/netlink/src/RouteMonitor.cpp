/*
 * Answers questions about routes, links and addresses by asking the kernel, and tells subscribers
 * when something changed. One netlink socket joins the multicast groups and goes to a
 * RouteEventReader, which publishes to the subscriber list; a second one carries the requests, one
 * at a time through query(). The query methods build a body from a fixed header, send it and parse
 * the messages that come back. The results are not cached here, so a change notice is a cue to ask
 * again.
 */
#include "platform/netlink/RouteMonitor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "NetlinkSocket.h"
#include "RouteEventReader.h"
#include "RouteSubscriberList.h"
#include "platform/netlink/WirelessInterface.h"

namespace platform {

namespace {

// The kernel answers at once; the bound only guards against a socket that never does.
constexpr std::chrono::milliseconds kQueryTimeout{2000};

// A request body that starts with the fixed header of its message type.
template <typename T>
std::vector<std::uint8_t> bodyOf(const T& header) {
    // The header is copied as it lies in memory, which is what netlink expects: its fixed headers
    // are plain structs in host byte order.
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&header);
    std::vector<std::uint8_t> bytes(raw, raw + sizeof(T));
    // Attributes must start on a 4-byte boundary. The headers used here have 8, 12 or 16 bytes and
    // need no padding.
    bytes.resize(NLMSG_ALIGN(bytes.size()), 0);
    return bytes;
}

// Expects bytes to end on a 4-byte boundary and leaves it so, which lets calls follow one another.
void appendAttribute(std::vector<std::uint8_t>& bytes, std::uint16_t type,
                     std::span<const std::uint8_t> payload) {
    rtattr header{};
    // The length counts the 4-byte attribute header but not the padding: an IPv4 address gives 8,
    // an IPv6 address 20.
    header.rta_len = static_cast<std::uint16_t>(RTA_LENGTH(payload.size()));
    header.rta_type = type;
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&header);
    bytes.insert(bytes.end(), raw, raw + sizeof(header));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    bytes.resize(RTA_ALIGN(bytes.size()), 0);
}

// Such a route matches an address but offers no way to reach it, so routeTo() treats it as no
// route.
bool leadsNowhere(std::uint8_t type) {
    return type == RTN_UNREACHABLE || type == RTN_BLACKHOLE || type == RTN_PROHIBIT || type == RTN_THROW;
}

// Errors with which the kernel says that no route leads to the address.
bool meansNoRoute(const Error& error) {
    // Routes that refuse traffic show up as errors too: a blackhole as EINVAL, a prohibit route as
    // EACCES, an unreachable one as EHOSTUNREACH.
    for (int number : {ENETUNREACH, EHOSTUNREACH, EINVAL, EACCES, EPERM}) {
        if (error.is(kPOSIXErrorDomain, number)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::expected<std::shared_ptr<RouteMonitor>, Error> RouteMonitor::create() {
    // The rule group has no RTMGRP_ constant: group n is bit n - 1.
    constexpr std::uint32_t groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                                     RTMGRP_IPV6_ROUTE | (1u << (RTNLGRP_IPV4_RULE - 1));
    auto events = detail::NetlinkSocket::open(groups);
    if (!events) {
        return std::unexpected(events.error());
    }
    // A separate socket without groups keeps notifications out of the answers, and a burst of them
    // cannot overflow the queue a query is reading.
    auto queries = detail::NetlinkSocket::open(0);
    if (!queries) {
        return std::unexpected(queries.error());
    }
    auto subscribers = std::make_shared<detail::RouteSubscriberList>();
    // Started only after both sockets are open, so a failed open leaves no reader running. The
    // reader takes over the event descriptor and holds the list weakly, so it does not keep the
    // list alive.
    auto reader = detail::RouteEventReader::start(std::move(*events), subscribers);
    return std::make_shared<RouteMonitor>(Private{},
                                          std::make_unique<detail::NetlinkSocket>(std::move(*queries)),
                                          std::move(subscribers), std::move(reader));
}

RouteMonitor::RouteMonitor(Private, std::unique_ptr<detail::NetlinkSocket> querySocket,
                           std::shared_ptr<detail::RouteSubscriberList> subscribers,
                           std::shared_ptr<detail::RouteEventReader> reader)
    : querySocket_(std::move(querySocket)),
      subscribers_(std::move(subscribers)),
      reader_(std::move(reader)) {}

// Without stop() the pending wait would keep the reader alive. The call only posts the close and
// does not wait; a reader that still wakes up publishes nothing once the list is gone.
RouteMonitor::~RouteMonitor() { reader_->stop(); }

std::expected<std::vector<detail::NetlinkMessage>, Error> RouteMonitor::query(
    std::uint16_t type, std::uint16_t flags, const std::vector<std::uint8_t>& body) const {
    // Requests share the socket's sequence number and buffer. Two at once could read, and throw
    // away, each other's answers; a caller may therefore wait here for another's query to end.
    std::lock_guard lock(queryMutex_);
    return querySocket_->request(type, flags, body, kQueryTimeout);
}

RouteSubscription RouteMonitor::subscribe(std::shared_ptr<DispatchQueue> queue, Handler handler) {
    return RouteSubscription(subscribers_, subscribers_->add(std::move(queue), std::move(handler)));
}

std::expected<std::optional<Route>, Error> RouteMonitor::routeTo(const asio::ip::address& address) const {
    rtmsg header{};
    std::vector<std::uint8_t> destination;
    if (address.is_v4()) {
        auto bytes = address.to_v4().to_bytes();
        destination.assign(bytes.begin(), bytes.end());
        header.rtm_family = AF_INET;
    } else {
        auto bytes = address.to_v6().to_bytes();
        destination.assign(bytes.begin(), bytes.end());
        header.rtm_family = AF_INET6;
    }
    // The prefix length is in bits, 32 for IPv4 and 128 for IPv6, so the lookup is for this one
    // address.
    header.rtm_dst_len = static_cast<unsigned char>(destination.size() * 8);
    std::vector<std::uint8_t> body = bodyOf(header);
    appendAttribute(body, RTA_DST, destination);
    // A link-local IPv6 address is only meaningful together with its interface, which the scope id
    // names by index.
    if (address.is_v6() && address.to_v6().scope_id() != 0) {
        std::uint32_t scope = address.to_v6().scope_id();
        appendAttribute(body, RTA_OIF, {reinterpret_cast<const std::uint8_t*>(&scope), sizeof(scope)});
    }

    auto answer = query(RTM_GETROUTE, 0, body);
    if (!answer) {
        if (meansNoRoute(answer.error())) {
            return std::optional<Route>();
        }
        return std::unexpected(answer.error());
    }
    // Only the first message counts, since each path through the body returns. Of a route with
    // several next hops the first is taken.
    for (const auto& message : *answer) {
        auto record = detail::parseRoute(message);
        if (!record || record->hops.empty()) {
            return std::unexpected(Error::posix(EBADMSG));
        }
        if (leadsNowhere(record->hops.front().type)) {
            return std::optional<Route>();
        }
        return std::optional<Route>(record->hops.front());
    }
    // Reached when the answer held no message at all, such as a bare acknowledgement.
    return std::unexpected(Error::posix(EBADMSG));
}

std::expected<std::vector<Route>, Error> RouteMonitor::defaultRoutes() const {
    std::vector<Route> routes;
    // The two families are dumped one after the other, so IPv4 routes come before IPv6 ones in the
    // result.
    for (unsigned char family : {AF_INET, AF_INET6}) {
        rtmsg header{};
        header.rtm_family = family;
        auto answer = query(RTM_GETROUTE, NLM_F_DUMP, bodyOf(header));
        if (!answer) {
            // A kernel without IPv6 has no IPv6 routes to list.
            if (family == AF_INET6 && answer.error().is(kPOSIXErrorDomain, EAFNOSUPPORT)) {
                continue;
            }
            return std::unexpected(answer.error());
        }
        for (const auto& message : *answer) {
            auto record = detail::parseRoute(message);
            // A default route is one with prefix length 0. Those in tables other than the main one
            // are left out, and a message that does not parse is skipped, where routeTo() would
            // report EBADMSG.
            if (!record || record->destinationLength != 0 || record->table != RT_TABLE_MAIN) {
                continue;
            }
            for (auto& hop : record->hops) {
                // A route with several next hops gives one entry for each. The type test keeps out
                // a default route that only refuses traffic.
                if (hop.type == RTN_UNICAST) {
                    routes.push_back(std::move(hop));
                }
            }
        }
    }
    return routes;
}

// Unlike defaultRoutes(), this keeps routes of every table, prefix length and type, so a caller
// has to filter by the fields of the entry.
std::expected<std::vector<TableRoute>, Error> RouteMonitor::ipv4Routes() const {
    rtmsg header{};
    header.rtm_family = AF_INET;
    auto answer = query(RTM_GETROUTE, NLM_F_DUMP, bodyOf(header));
    if (!answer) {
        return std::unexpected(answer.error());
    }
    std::vector<TableRoute> routes;
    for (const auto& message : *answer) {
        auto record = detail::parseRoute(message);
        if (!record) {
            continue;
        }
        for (auto& hop : record->hops) {
            // Next hops of one route become separate entries with the same table and destination;
            // the destination is copied because the following hops need it too.
            routes.push_back({record->table, record->destination, record->destinationLength, std::move(hop)});
        }
    }
    return routes;
}

std::expected<std::vector<InterfaceInfo>, Error> RouteMonitor::links() const {
    ifinfomsg header{};
    header.ifi_family = AF_UNSPEC;
    return dump(RTM_GETLINK, bodyOf(header), [](const detail::NetlinkMessage& message) {
        auto info = detail::parseLink(message);
        if (info) {
            // Set here from the interface's name, as a step after parsing; interface() does the
            // same for a single link.
            info->wireless = isWirelessInterface(info->name);
        }
        return info;
    });
}

// A default route of either family is enough. A failed dump is returned as an error, not as false.
std::expected<bool, Error> RouteMonitor::hasDefaultRoute() const {
    auto routes = defaultRoutes();
    if (!routes) {
        return std::unexpected(routes.error());
    }
    return !routes->empty();
}

std::expected<std::optional<InterfaceInfo>, Error> RouteMonitor::interface(int index) const {
    // Interface indexes start at 1, so 0 or a negative number names none and the kernel is not
    // asked.
    if (index <= 0) {
        return std::optional<InterfaceInfo>();
    }
    ifinfomsg header{};
    header.ifi_family = AF_UNSPEC;
    header.ifi_index = index;
    auto answer = query(RTM_GETLINK, 0, bodyOf(header));
    if (!answer) {
        // An index without an interface, perhaps one just removed, is an empty result and not an
        // error.
        if (answer.error().is(kPOSIXErrorDomain, ENODEV)) {
            return std::optional<InterfaceInfo>();
        }
        return std::unexpected(answer.error());
    }
    for (const auto& message : *answer) {
        auto info = detail::parseLink(message);
        // A reply about another interface is treated like one that does not parse.
        if (!info || info->index != index) {
            return std::unexpected(Error::posix(EBADMSG));
        }
        info->wireless = isWirelessInterface(info->name);
        return info;
    }
    return std::unexpected(Error::posix(EBADMSG));
}

std::expected<std::vector<InterfaceAddress>, Error> RouteMonitor::addresses() const {
    ifaddrmsg header{};
    // AF_UNSPEC asks for the addresses of all families in one dump.
    header.ifa_family = AF_UNSPEC;
    return dump(RTM_GETADDR, bodyOf(header), detail::parseAddress);
}

// Turns a whole dump into a list. Parse must return an optional, whose value type becomes the
// element type; a message for which it returns nothing is skipped, so one unreadable entry does
// not cost the caller the rest.
template <class Parse>
auto RouteMonitor::dump(std::uint16_t type, const std::vector<std::uint8_t>& body, Parse parse) const
    -> std::expected<std::vector<typename std::invoke_result_t<Parse&, const detail::NetlinkMessage&>::value_type>,
                     Error> {
    using Entry = typename std::invoke_result_t<Parse&, const detail::NetlinkMessage&>::value_type;
    auto answer = query(type, NLM_F_DUMP, body);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    std::vector<Entry> entries;
    for (const auto& message : *answer) {
        if (auto entry = parse(message)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

}  // namespace platform
