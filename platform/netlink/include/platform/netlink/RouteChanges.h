#pragma once

namespace platform {

// What changed in the kernel's links, addresses, routes and IPv4 routing rules since the last event. Several
// kernel messages fold into one value; a lost batch (a socket overrun) marks everything.
struct RouteChanges {
    bool links = false;
    bool addresses = false;
    bool routes = false;
    bool rules = false;

    static RouteChanges all() { return {true, true, true, true}; }

    bool any() const { return links || addresses || routes || rules; }

    RouteChanges& operator|=(const RouteChanges& other) {
        links = links || other.links;
        addresses = addresses || other.addresses;
        routes = routes || other.routes;
        rules = rules || other.rules;
        return *this;
    }

    bool operator==(const RouteChanges&) const = default;
};

}  // namespace platform
