/*
 * Runs the route monitor against the real kernel, in a network namespace made for each test. The
 * tests change links, addresses, routes and rules with ip commands, then compare what the monitor
 * reports to a subscriber or answers to a query. Changes reach the handler through the main queue
 * some time after the command, so the tests wait for a flag instead of checking it at once.
 * Queries ask the kernel's current state and are checked directly.
 */
#include <gtest/gtest.h>
#include <linux/rtnetlink.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/netlink/RouteMonitor.h"
#include "testbed/NetworkNamespace.h"
#include "testbed/WaitFor.h"

namespace {

using asio::ip::make_address;

// A namespace of its own with a veth pair (tva, tvb) carrying 10.77.0.1/24 on tva, and a
// monitor whose sockets were opened inside it.
class RouteMonitorNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = testbed::NetworkNamespace::create("tvr-netlink-");
        ASSERT_TRUE(created) << created.error();
        space_ = std::move(*created);
        // A netlink socket belongs to the namespace of the thread that opens it, so the monitor
        // has to be created inside. Later calls to it can then come from outside and still see
        // this namespace.
        auto monitor = space_->runInside([] { return platform::RouteMonitor::create(); });
        ASSERT_TRUE(monitor) << monitor.error();
        // Two results are nested: the outer one tells whether the call could run in the namespace,
        // the inner one whether the monitor was created. Both are checked before the double
        // dereference below.
        ASSERT_TRUE(*monitor) << monitor->error().description();
        monitor_ = **monitor;
    }

    void ip(const std::vector<std::string>& arguments) {
        auto done = space_->ip(arguments);
        ASSERT_TRUE(done) << done.error();
    }

    void addLinks() {
        ip({"link", "add", "tva", "type", "veth", "peer", "name", "tvb"});
        ip({"address", "add", "10.77.0.1/24", "dev", "tva"});
        // One end of a veth pair has carrier only while the other is up as well, so both are
        // raised.
        ip({"link", "set", "tva", "up"});
        ip({"link", "set", "tvb", "up"});
    }

    // Returns 0 when no interface has the address. Real interface indexes start at 1, so a caller
    // can test for a value above 0.
    int indexOf(const asio::ip::address& address) {
        auto addresses = monitor_->addresses();
        EXPECT_TRUE(addresses);
        // If the query failed, the expectation above has recorded it, and the empty vector lets
        // the function end with 0.
        for (const auto& entry : addresses.value_or(std::vector<platform::InterfaceAddress>{})) {
            if (entry.address == address) {
                return entry.interfaceIndex;
            }
        }
        return 0;
    }

    // Members are destroyed in reverse order, so this fixture lets go of its monitor before the
    // namespace object is destroyed.
    std::unique_ptr<testbed::NetworkNamespace> space_;
    std::shared_ptr<platform::RouteMonitor> monitor_;
};

TEST_F(RouteMonitorNamespaceTest, ReportsLinkAddressAndRouteChanges) {
    // Declared before the subscription, whose handler writes to it by reference, so that it
    // outlives the subscription.
    platform::RouteChanges seen;
    auto subscription = monitor_->subscribe(platform::DispatchQueue::main(),
                                            [&](const platform::RouteChanges& changes) { seen |= changes; });
    ip({"link", "add", "tva", "type", "veth", "peer", "name", "tvb"});
    EXPECT_TRUE(testbed::waitFor([&] { return seen.links; }));
    // A new veth pair starts down and without addresses, so the kernel adds no routes for it.
    EXPECT_FALSE(seen.routes);

    ip({"address", "add", "10.77.0.1/24", "dev", "tva"});
    EXPECT_TRUE(testbed::waitFor([&] { return seen.addresses; }));

    ip({"link", "set", "tva", "up"});
    ip({"link", "set", "tvb", "up"});
    seen = {};
    ip({"route", "add", "default", "via", "10.77.0.2", "dev", "tva"});
    EXPECT_TRUE(testbed::waitFor([&] { return seen.routes; }));

    // Cancelled before the route is deleted, so the deletion must not reach the handler. The flags
    // are reset because the earlier steps have set them.
    subscription.cancel();
    seen = {};
    ip({"route", "del", "default"});
    platform::MainLoop::drain();
    EXPECT_FALSE(seen.any());
}

TEST_F(RouteMonitorNamespaceTest, AnswersRouteAndInterfaceQueries) {
    addLinks();
    auto none = monitor_->hasDefaultRoute();
    ASSERT_TRUE(none) << none.error().description();
    EXPECT_FALSE(*none);
    auto unroutable = monitor_->routeTo(make_address("192.0.2.9"));
    ASSERT_TRUE(unroutable);
    EXPECT_FALSE(unroutable->has_value());

    ip({"route", "add", "default", "via", "10.77.0.2", "dev", "tva"});
    // This default route names only a device, which is why the second entry below has an interface
    // but no gateway.
    ip({"-6", "route", "add", "default", "dev", "tva"});
    const int tva = indexOf(make_address("10.77.0.1"));
    ASSERT_GT(tva, 0);

    auto routes = monitor_->defaultRoutes();
    ASSERT_TRUE(routes) << routes.error().description();
    ASSERT_EQ(routes->size(), 2u);
    EXPECT_EQ((*routes)[0].family, AF_INET);
    EXPECT_EQ((*routes)[0].interfaceIndex, tva);
    EXPECT_EQ((*routes)[0].gateway, make_address("10.77.0.2"));
    EXPECT_EQ((*routes)[1].family, AF_INET6);
    EXPECT_EQ((*routes)[1].interfaceIndex, tva);
    EXPECT_FALSE((*routes)[1].gateway);

    struct Case {
        const char* target;
        std::optional<asio::ip::address> gateway;
        std::uint8_t type;
    } cases[] = {
        {"192.0.2.9", make_address("10.77.0.2"), RTN_UNICAST},
        {"10.77.0.5", std::nullopt, RTN_UNICAST},
        {"10.77.0.1", std::nullopt, RTN_LOCAL},
    };
    for (const auto& testCase : cases) {
        auto route = monitor_->routeTo(make_address(testCase.target));
        ASSERT_TRUE(route && route->has_value()) << testCase.target;
        EXPECT_EQ((*route)->gateway, testCase.gateway) << testCase.target;
        EXPECT_EQ((*route)->type, testCase.type) << testCase.target;
        EXPECT_EQ((*route)->local, make_address("10.77.0.1")) << testCase.target;
    }

    auto info = monitor_->interface(tva);
    ASSERT_TRUE(info && info->has_value());
    EXPECT_EQ((*info)->name, "tva");
    EXPECT_EQ((*info)->type, ARPHRD_ETHER);
    EXPECT_TRUE((*info)->isUp());
    EXPECT_FALSE((*info)->wireless);
    EXPECT_TRUE((*info)->isWiredEthernet());

    ip({"link", "set", "tvb", "down"});  // the peer going down takes tva's carrier
    info = monitor_->interface(tva);
    ASSERT_TRUE(info && info->has_value());
    // tva itself was never set down, so its IFF_UP flag remains; isUp has to take the lost carrier
    // into account as well.
    EXPECT_FALSE((*info)->isUp());
}

TEST_F(RouteMonitorNamespaceTest, DumpsLinksWithKindsAndRoutesOfEveryTableAndHearsRules) {
    addLinks();
    ip({"tuntap", "add", "dev", "tvtun", "mode", "tun"});
    ip({"address", "add", "10.78.0.1/32", "dev", "tvtun"});
    ip({"link", "set", "tvtun", "up"});
    ip({"route", "add", "default", "via", "10.77.0.2", "dev", "tva"});
    // A second default route, in a table of its own, lets the checks below tell a dump of all
    // tables from one of the main table.
    ip({"route", "add", "default", "dev", "tvtun", "table", "51820"});

    auto links = monitor_->links();
    ASSERT_TRUE(links) << links.error().description();
    std::map<std::string, std::string> kinds;
    for (const auto& link : *links) kinds[link.name] = link.kind;
    EXPECT_EQ(kinds["tva"], "veth");
    EXPECT_EQ(kinds["tvtun"], "tun");
    // The loopback link has no kind, which is reported as an empty string and not as an error.
    EXPECT_EQ(kinds["lo"], "");

    auto routes = monitor_->ipv4Routes();
    ASSERT_TRUE(routes) << routes.error().description();
    // A destination length of 0 marks a default route. The end iterator means that the table has
    // none, so each lookup is compared with it before being dereferenced.
    auto defaultIn = [&](std::uint32_t table) {
        return std::find_if(routes->begin(), routes->end(), [table](const platform::TableRoute& entry) {
            return entry.table == table && entry.destinationLength == 0;
        });
    };
    ASSERT_NE(defaultIn(RT_TABLE_MAIN), routes->end());
    EXPECT_EQ(defaultIn(RT_TABLE_MAIN)->route.gateway, make_address("10.77.0.2"));
    // 51820 does not fit the one-byte table field of the route header, so the number has to come
    // from the RTA_TABLE attribute.
    ASSERT_NE(defaultIn(51820), routes->end());
    EXPECT_FALSE(defaultIn(51820)->route.gateway);
    // The test adds nothing to this table; the kernel fills it with entries for the interfaces'
    // own addresses.
    EXPECT_TRUE(std::any_of(routes->begin(), routes->end(),
                            [](const platform::TableRoute& entry) { return entry.table == RT_TABLE_LOCAL; }));
    // The main table's defaults alone, as before.
    auto defaults = monitor_->defaultRoutes();
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->size(), 1u);

    platform::RouteChanges seen;
    auto subscription = monitor_->subscribe(platform::DispatchQueue::main(),
                                            [&](const platform::RouteChanges& changes) { seen |= changes; });
    ip({"rule", "add", "to", "192.0.2.0/24", "table", "51820"});
    EXPECT_TRUE(testbed::waitFor([&] { return seen.rules; }));
}

// The monitor's reader thread may be started from the thread that entered the namespace; it
// must not stay there, or it would keep the namespace alive after the test deleted it.
TEST_F(RouteMonitorNamespaceTest, NoThreadStaysInTheNamespace) {
    auto threadsElsewhere = [] {
        // This link shows the main thread's namespace. Each entry under /proc/self/task is one
        // thread, and its link reads the same when it is in the same namespace.
        auto own = std::filesystem::read_symlink("/proc/self/ns/net");
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            auto space = std::filesystem::read_symlink(task.path() / "ns" / "net", error);
            // A thread can end between being listed and being read; the error then skips it
            // instead of counting it as elsewhere.
            if (!error && space != own) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(testbed::waitFor([&] { return !threadsElsewhere(); }));
}

}  // namespace
