#pragma once

namespace platform {

// What changed in the kernel's link, address and route tables since the last event. Several
// kernel messages fold into one value; a lost batch (a socket overrun) marks everything.
struct RouteChanges {
    bool links = false;
    bool addresses = false;
    bool routes = false;

    static RouteChanges all() { return {true, true, true}; }

    bool any() const { return links || addresses || routes; }

    RouteChanges& operator|=(const RouteChanges& other) {
        links = links || other.links;
        addresses = addresses || other.addresses;
        routes = routes || other.routes;
        return *this;
    }

    bool operator==(const RouteChanges&) const = default;
};

}  // namespace platform
