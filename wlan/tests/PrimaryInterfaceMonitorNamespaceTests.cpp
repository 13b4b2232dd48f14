/*
 * Checks which interface PrimaryInterfaceMonitor names as primary while real routes change. The
 * fixture builds links in a network namespace, so that its route commands leave the host's tables
 * alone, and hands the monitor a route monitor opened there. The tests change routes and policy
 * rules with ip commands, then compare what the listener heard, what the monitor answers when
 * asked and what it logged. The last test needs no namespace, as its route monitor cannot be
 * opened.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WLANTestSupport.h"
#include "platform/netlink/RouteMonitor.h"
#include "skyvet/PrimaryInterfaceMonitor.h"
#include "testbed/NetworkNamespace.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedHome.h"

namespace {

using skyvet::PrimaryInterfaceMonitor;

// One call to the listener. The defaulted comparison covers the order of excluded too.
struct PrimaryChange {
    std::string from;
    std::string to;
    std::vector<std::string> excluded;

    bool operator==(const PrimaryChange&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failed comparison.
// Only the number of excluded interfaces is shown.
[[maybe_unused]] void PrintTo(const PrimaryChange& change, std::ostream* out) {
    *out << change.from << " -> " << change.to << " with " << change.excluded.size() << " excluded";
}

class RecordingPrimaryListener : public skyvet::PrimaryInterfaceListener {
public:
    void primaryInterfaceDidChange(const std::string& from, const std::string& to,
                                   const std::vector<std::string>& excluded) override {
        changes.record({from, to, excluded});
    }
    testbed::Recorder<PrimaryChange> changes;
};

// A namespace of the test's own holding a veth link (physical, with a gateway route) and a tun
// link ("en" in its name on purpose), and a monitor whose route sockets were opened inside it.
class PrimaryInterfaceMonitorNamespaceTest : public testing::Test {
protected:
    void SetUp() override {
        auto created = testbed::NetworkNamespace::create("tvp-wlan-");
        ASSERT_TRUE(created) << created.error();
        space_ = std::move(*created);
        ip({"link", "add", "wpeth", "type", "veth", "peer", "name", "wppeer"});
        ip({"address", "add", "10.79.0.1/24", "dev", "wpeth"});
        ip({"link", "set", "wpeth", "up"});
        ip({"link", "set", "wppeer", "up"});
        ip({"tuntap", "add", "dev", "wptunen0", "mode", "tun"});
        ip({"address", "add", "10.80.0.2/32", "dev", "wptunen0"});
        ip({"link", "set", "wptunen0", "up"});
        // A netlink socket belongs to the namespace it was opened in, whichever thread uses it
        // later. The result is nested: the outer layer is the switch into the namespace, the inner
        // one the opening.
        auto routes = space_->runInside([] { return platform::RouteMonitor::create(); });
        ASSERT_TRUE(routes) << routes.error();
        ASSERT_TRUE(*routes) << routes->error().description();
        monitor_ = PrimaryInterfaceMonitor::create([routes = **routes] { return routes; });
        monitor_->setListener(listener_);
    }
    // GoogleTest runs this even when an assertion ended SetUp early, with monitor_ still null.
    void TearDown() override {
        if (monitor_) {
            monitor_->stopMonitoring();
        }
    }

    void ip(const std::vector<std::string>& arguments) {
        auto done = space_->ip(arguments);
        ASSERT_TRUE(done) << done.error();
    }

    testbed::ScopedHome home_;
    skyvet_test::LogCapture log_;
    std::unique_ptr<testbed::NetworkNamespace> space_;
    std::shared_ptr<PrimaryInterfaceMonitor> monitor_;
    std::shared_ptr<RecordingPrimaryListener> listener_ = std::make_shared<RecordingPrimaryListener>();
};

TEST_F(PrimaryInterfaceMonitorNamespaceTest, FollowsEveryFormOfTheTunnelsRoutes) {
    monitor_->startMonitoring();
    EXPECT_EQ(monitor_->primaryInterface(), "");
    // Judged by kind, not by name.
    EXPECT_TRUE(monitor_->isNonVPNInterface("wpeth"));
    EXPECT_FALSE(monitor_->isNonVPNInterface("wptunen0"));

    // Each step starts from the routes the last one left. The two /1 routes together cover all
    // IPv4 addresses and beat the default route by being more specific, without replacing it. The
    // policy rule sends traffic without the mark to table 51820; deleting the rule is enough to
    // undo it, since nothing then looks in that table. A changed gateway is reported although both
    // names are the same.
    struct Step {
        const char* name;
        std::vector<std::vector<std::string>> commands;
        PrimaryChange heard;
    } steps[] = {
        {"main-table default route via the physical link",
         {{"route", "add", "default", "via", "10.79.0.2", "dev", "wpeth"}},
         {"", "wpeth", {}}},
        {"the physical link's gateway changed", {{"route", "replace", "default", "via", "10.79.0.3", "dev", "wpeth"}},
         {"wpeth", "wpeth", {}}},
        {"split routes through the tun",
         {{"route", "add", "0.0.0.0/1", "dev", "wptunen0"}, {"route", "add", "128.0.0.0/1", "dev", "wptunen0"}},
         {"wpeth", "wptunen0", {"wpeth"}}},
        {"the tun's routes removed",
         {{"route", "del", "128.0.0.0/1", "dev", "wptunen0"}, {"route", "del", "0.0.0.0/1", "dev", "wptunen0"}},
         {"wptunen0", "wpeth", {}}},
        {"policy routing through the tun",
         {{"route", "add", "default", "dev", "wptunen0", "table", "51820"},
          {"rule", "add", "not", "fwmark", "0xca6c", "table", "51820"}},
         {"wpeth", "wptunen0", {"wpeth"}}},
        {"the policy rule removed", {{"rule", "del", "not", "fwmark", "0xca6c", "table", "51820"}},
         {"wptunen0", "wpeth", {}}},
    };
    std::size_t heard = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        for (const auto& command : step.commands) ip(command);
        // Each step adds exactly one notification, even where it runs two commands.
        ASSERT_TRUE(listener_->changes.waitForCount(++heard));
        const auto changes = listener_->changes.values();
        EXPECT_EQ(changes.size(), heard);
        EXPECT_EQ(changes.back(), step.heard);
        EXPECT_EQ(monitor_->primaryInterface(), step.heard.to);
    }
    EXPECT_TRUE(log_.contains("[PrimaryInterfaceMonitor]: global record readed"));
    EXPECT_TRUE(log_.contains("[PrimaryInterfaceMonitor]: primaryInterfaceDidChange from:  to: wpeth with: []"));
    EXPECT_TRUE(log_.contains(
        "[PrimaryInterfaceMonitor]: primaryInterfaceDidChange from: wpeth to: wptunen0 with: [\"wpeth\"]"));
    EXPECT_TRUE(log_.contains("[PrimaryInterfaceMonitor]: excluded routes is empty"));
}

// The monitor is not started here, so its answers cannot come from change notifications.
TEST_F(PrimaryInterfaceMonitorNamespaceTest, WithoutARouteNothingIsExcluded) {
    EXPECT_EQ(monitor_->excludedRouteInterfaces(), std::vector<std::string>{});
    EXPECT_TRUE(log_.contains("[PrimaryInterfaceMonitor]: primaryServiceIdentifier not readed"));
    // A tun primary whose bypass has no gateway: an empty list without a line.
    ip({"route", "add", "default", "dev", "wptunen0"});
    // Taken after the route is added and before the reads, so equal text at the end proves that
    // the reads logged nothing.
    const auto lines = log_.text();
    EXPECT_EQ(monitor_->primaryInterface(), "wptunen0");
    EXPECT_EQ(monitor_->excludedRouteInterfaces(), std::vector<std::string>{});
    EXPECT_EQ(log_.text(), lines);
}

TEST(PrimaryInterfaceMonitorTest, WithoutARouteMonitorEveryReadIsEmpty) {
    testbed::ScopedHome home;
    skyvet_test::LogCapture log;
    int opened = 0;
    // Counts the attempts: one failed opening must serve the start and the reads after it.
    auto monitor = PrimaryInterfaceMonitor::create([&opened] {
        ++opened;
        return std::expected<std::shared_ptr<platform::RouteMonitor>, platform::Error>(
            std::unexpected(platform::Error::posix(EACCES)));
    });
    monitor->startMonitoring();
    EXPECT_EQ(monitor->primaryInterface(), "");
    EXPECT_EQ(monitor->excludedRouteInterfaces(), std::vector<std::string>{});
    EXPECT_FALSE(monitor->isNonVPNInterface("eth0"));
    EXPECT_EQ(opened, 1);  // never tried again
    EXPECT_TRUE(log.contains("[PrimaryInterfaceMonitor]: primaryServiceIdentifier not readed"));
}

}  // namespace
