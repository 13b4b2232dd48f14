/*
 * Answers reachability questions from the routing data of a RouteMonitor. A target becomes a list
 * of candidate addresses, and the first one with a usable route decides the flags; path() instead
 * looks at the default routes and describes the interface behind the first usable one. Results are
 * worked out anew on each call, and subscribers are told that something changed, not what, so they
 * have to ask again. Monitor failures come back as error numbers, apart from the ordinary answer
 * that nothing is reachable.
 */
#include "bedrune/NetlinkReachabilityFlagsSource.h"

#include <linux/rtnetlink.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/netlink/RouteMonitor.h"

namespace bedrune {

namespace {

namespace bits = reachability_flags;

std::optional<asio::ip::address> addressOf(const sockaddr_storage& storage) {
    if (storage.ss_family == AF_INET) {
        sockaddr_in address;
        std::memcpy(&address, &storage, sizeof(address));
        return asio::ip::address_v4(ntohl(address.sin_addr.s_addr));
    }
    if (storage.ss_family == AF_INET6) {
        sockaddr_in6 address;
        std::memcpy(&address, &storage, sizeof(address));
        asio::ip::address_v6::bytes_type bytes;
        std::memcpy(bytes.data(), &address.sin6_addr, bytes.size());
        // The scope id names the interface of a link-local address; without it the same address on
        // two links could not be told apart.
        return asio::ip::address_v6(bytes, address.sin6_scope_id);
    }
    return std::nullopt;
}

// Every address the name resolves to, in the resolver's order, each once.
std::vector<asio::ip::address> resolve(const std::string& hostname) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing an address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<asio::ip::address> addresses;
    // A failed lookup yields an empty list, so flags() reports an unresolvable name as
    // unreachable, not as an error.
    if (::getaddrinfo(hostname.c_str(), nullptr, &hints, &found) != 0) {
        return addresses;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // The length check keeps the copy below inside the storage.
        if (entry->ai_addr == nullptr || entry->ai_addrlen > sizeof(sockaddr_storage)) {
            continue;
        }
        sockaddr_storage storage{};
        std::memcpy(&storage, entry->ai_addr, entry->ai_addrlen);
        auto address = addressOf(storage);
        if (address && std::find(addresses.begin(), addresses.end(), *address) == addresses.end()) {
            addresses.push_back(*address);
        }
    }
    ::freeaddrinfo(found);
    return addresses;
}

int errorNumber(const platform::Error& error) { return static_cast<int>(error.code()); }

}  // namespace

std::shared_ptr<NetlinkReachabilityFlagsSource> NetlinkReachabilityFlagsSource::create(
    std::shared_ptr<platform::RouteMonitor> monitor) {
    return std::make_shared<NetlinkReachabilityFlagsSource>(Private{}, std::move(monitor));
}

std::expected<std::shared_ptr<ReachabilityFlagsSource>, int> NetlinkReachabilityFlagsSource::shared() {
    static std::mutex mutex;
    // Held weakly: the source lives as long as its users, and a call after the last one has gone
    // builds a new one. The mutex stops two simultaneous first calls from each making a monitor.
    static std::weak_ptr<NetlinkReachabilityFlagsSource> current;
    std::lock_guard lock(mutex);
    if (auto source = current.lock()) {
        return source;
    }
    auto monitor = platform::RouteMonitor::create();
    if (!monitor) {
        // Nothing is stored on failure, so the next call tries again.
        return std::unexpected(errorNumber(monitor.error()));
    }
    auto source = create(std::move(*monitor));
    current = source;
    return source;
}

NetlinkReachabilityFlagsSource::NetlinkReachabilityFlagsSource(
    Private, std::shared_ptr<platform::RouteMonitor> monitor)
    : monitor_(std::move(monitor)) {}

std::expected<platform::ObserverToken, int> NetlinkReachabilityFlagsSource::subscribe(
    std::shared_ptr<platform::DispatchQueue> queue, std::function<void()> changed) {
    // The token's closure shares ownership of the subscription, which keeps it alive until the
    // token's action cancels it. The route details are dropped before the callback runs.
    auto subscription = std::make_shared<platform::RouteSubscription>(monitor_->subscribe(
        std::move(queue), [changed = std::move(changed)](const platform::RouteChanges&) { changed(); }));
    return platform::ObserverToken([subscription] { subscription->cancel(); });
}

std::expected<ReachabilityFlags, int> NetlinkReachabilityFlagsSource::flags(
    const ReachabilityTarget& target) {
    // The flags of the first usable route, with the source's own addresses to tell local ones.
    auto interfaceIsUp = [&](int index) -> std::expected<bool, int> {
        auto info = monitor_->interface(index);
        if (!info) {
            return std::unexpected(errorNumber(info.error()));
        }
        // An interface that no longer exists counts as down; an error is kept for a failed query.
        return info->has_value() && (*info)->isUp();
    };
    auto routeFlags = [](const platform::Route& route) {
        // A route without a gateway reaches its target on the attached link, hence direct.
        return bits::reachable | (route.gateway ? 0 : bits::isDirect);
    };

    std::vector<asio::ip::address> candidates;
    if (const auto* hostname = std::get_if<std::string>(&target)) {
        candidates = resolve(*hostname);
    } else if (auto address = addressOf(std::get<sockaddr_storage>(target))) {
        candidates.push_back(*address);
    }

    if (candidates.size() == 1 && candidates.front().is_unspecified()) {
        auto routes = monitor_->defaultRoutes();
        if (!routes) {
            return std::unexpected(errorNumber(routes.error()));
        }
        for (const auto& route : *routes) {
            auto up = interfaceIsUp(route.interfaceIndex);
            if (!up) {
                return std::unexpected(up.error());
            }
            if (*up) {
                return routeFlags(route);
            }
        }
        return ReachabilityFlags{0};
    }

    // Candidates are tried in resolver order. One without a route, or whose interface is down,
    // gives way to the next, so a name with an unroutable IPv6 address can still be reachable over
    // IPv4. A failed query ends the search at once.
    for (const auto& candidate : candidates) {
        auto route = monitor_->routeTo(candidate);
        if (!route) {
            return std::unexpected(errorNumber(route.error()));
        }
        if (!route->has_value()) {
            continue;
        }
        // Local routes are delivered inside this machine, so the state of an interface does not
        // matter to them.
        const bool local = (*route)->type == RTN_LOCAL;
        if (!local) {
            auto up = interfaceIsUp((*route)->interfaceIndex);
            if (!up) {
                return std::unexpected(up.error());
            }
            if (!*up) {
                continue;
            }
        }
        ReachabilityFlags flags = routeFlags(**route);
        auto addresses = monitor_->addresses();
        if (!addresses) {
            return std::unexpected(errorNumber(addresses.error()));
        }
        if (std::any_of(addresses->begin(), addresses->end(),
                        [&](const platform::InterfaceAddress& own) { return own.address == candidate; })) {
            flags |= bits::isLocalAddress;
        }
        return flags;
    }
    // Reached with no candidates or when none had a usable route.
    return ReachabilityFlags{0};
}

std::expected<ReachabilityPath, int> NetlinkReachabilityFlagsSource::path() {
    auto routes = monitor_->defaultRoutes();
    if (!routes) {
        return std::unexpected(errorNumber(routes.error()));
    }
    ReachabilityPath path;
    for (const auto& route : *routes) {
        auto info = monitor_->interface(route.interfaceIndex);
        if (!info) {
            return std::unexpected(errorNumber(info.error()));
        }
        // Loopback is passed over because a default route through it leads to no network.
        if (!info->has_value() || !(*info)->isUp() || (*info)->isLoopback()) {
            continue;
        }
        path.satisfied = true;
        path.interfaceIndex = (*info)->index;
        path.wifi = (*info)->wireless;
        path.wiredEthernet = (*info)->isWiredEthernet();
        // The first usable route wins, so the order in which the monitor lists default routes
        // decides which interface is described. Without one, the path is returned as it was
        // constructed.
        break;
    }
    return path;
}

}  // namespace bedrune
