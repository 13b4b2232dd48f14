/*
 * Checks that a Reachability and a ReachabilityService both follow a default route as it is added
 * to and deleted from a network namespace. The fixture builds the links, opens one RouteMonitor
 * inside the namespace and hands that same monitor to both objects. Their answers arrive on
 * separate paths: callbacks and notifications raise plain counters on the main queue, while the
 * service reports to a recorder on its own queue. Each step therefore changes the route, waits
 * until both paths show it, and only then compares the whole history.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <vector>

#include "bedrune/NetlinkReachabilityFlagsSource.h"
#include "bedrune/Reachability.h"
#include "bedrune/ReachabilityService.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/netlink/RouteMonitor.h"
#include "platform/notifications/NotificationCenter.h"
#include "testbed/NetworkNamespace.h"
#include "testbed/Recorder.h"
#include "testbed/WaitFor.h"

namespace {

using bedrune::Reachability;
using bedrune::ReachabilityService;

// Hears the service on its monitoring queue.
struct PathRecorder : bedrune::ReachabilityServiceObserver {
    // One entry per call in order of arrival, so the length counts announcements and the content
    // gives their sequence.
    testbed::Recorder<bool> heard;

    void reachabilityService(const std::shared_ptr<bedrune::ReachabilityServiceReportable>&,
                             bool didUpdateReachability) override {
        heard.record(didUpdateReachability);
    }
    std::vector<bool> snapshot() const { return heard.values(); }
};

// A namespace with a veth pair (tva, tvb), both up, and no route; the reachability of the zero
// address and the reachability service watch it through a monitor opened inside it.
class ReachabilityNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = testbed::NetworkNamespace::create("tvr-reach-");
        // A fatal failure in SetUp makes gtest skip the test body, so the body never runs with an
        // unset space_ or monitor_.
        ASSERT_TRUE(created) << created.error();
        space_ = std::move(*created);
        // Order matters: the pair has to exist before either end can be brought up.
        for (const auto& arguments : std::vector<std::vector<std::string>>{
                 {"link", "add", "tva", "type", "veth", "peer", "name", "tvb"},
                 {"link", "set", "tva", "up"},
                 {"link", "set", "tvb", "up"}}) {
            ip(arguments);
        }
        // A netlink socket stays bound to the namespace it was opened in, so the monitor keeps
        // watching this one after runInside returns. The result is nested, one layer for entering
        // the namespace and one for opening the monitor, hence the two checks and the double
        // dereference.
        auto monitor = space_->runInside([] { return platform::RouteMonitor::create(); });
        ASSERT_TRUE(monitor) << monitor.error();
        ASSERT_TRUE(*monitor) << monitor->error().description();
        monitor_ = **monitor;

        sockaddr_storage zero{};
        zero.ss_family = AF_INET;
        auto reference = bedrune::ReachabilityReference::createWithAddress(
            zero, bedrune::NetlinkReachabilityFlagsSource::create(monitor_));
        ASSERT_TRUE(reference);
        reachability_ = Reachability::create(*reference, platform::DispatchQueue::main());
        reachability_->setWhenReachable([this](const auto&) { ++reachable_; });
        reachability_->setWhenUnreachable([this](const auto&) { ++unreachable_; });
        // No center is set on reachability_ here, so its notifications are expected on the default
        // one.
        token_ = platform::NotificationCenter::defaultCenter()->addObserver(
            std::string(bedrune::reachabilityChanged), reachability_, nullptr,
            [this](const platform::Notification&) { ++notifications_; });

        service_ = ReachabilityService::create(monitor_);
        // Added before the test calls start(), so the first announcement is not missed.
        service_->addObserver(recorder_);
    }

    void ip(const std::vector<std::string>& arguments) {
        auto done = space_->ip(arguments);
        ASSERT_TRUE(done) << done.error();
    }

    std::unique_ptr<testbed::NetworkNamespace> space_;
    std::shared_ptr<platform::RouteMonitor> monitor_;
    std::shared_ptr<Reachability> reachability_;
    std::shared_ptr<ReachabilityService> service_;
    std::shared_ptr<PathRecorder> recorder_ = std::make_shared<PathRecorder>();
    platform::ObserverToken token_;
    // Touched on the main queue only, which the test thread drains.
    int reachable_ = 0;
    int unreachable_ = 0;
    int notifications_ = 0;
};

TEST_F(ReachabilityNamespaceTest, DefaultRouteComesAndGoes) {
    ASSERT_TRUE(reachability_->startNotifier());
    service_->start();
    // The first reading is announced although no route has changed yet. Either path may finish
    // first, so the wait covers both.
    ASSERT_TRUE(testbed::waitFor([&] { return unreachable_ == 1 && recorder_->snapshot().size() == 1; }));
    EXPECT_EQ(recorder_->snapshot(), std::vector<bool>{false});
    EXPECT_EQ(notifications_, 1);
    EXPECT_FALSE(reachability_->isReachable());
    EXPECT_FALSE(service_->isReachable());

    ip({"route", "add", "default", "dev", "tva"});
    ASSERT_TRUE(testbed::waitFor([&] { return reachable_ == 1 && recorder_->snapshot().size() == 2; }));
    EXPECT_EQ(recorder_->snapshot(), (std::vector<bool>{false, true}));
    EXPECT_EQ(notifications_, 2);
    EXPECT_TRUE(reachability_->isReachable());
    // Only the reachable and direct bits show: the route names a device and no gateway.
    EXPECT_EQ(reachability_->description(), "-R ------d");
    EXPECT_TRUE(service_->isReachable());
    EXPECT_TRUE(service_->usesWiredEthernet());
    EXPECT_FALSE(service_->usesWiFi());
    EXPECT_FALSE(service_->usesCellular());

    ip({"route", "del", "default", "dev", "tva"});
    ASSERT_TRUE(testbed::waitFor([&] { return unreachable_ == 2 && recorder_->snapshot().size() == 3; }));
    // Comparing the full history also rules out repeated announcements between the steps.
    EXPECT_EQ(recorder_->snapshot(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(reachable_, 1);
    // One notification goes with each callback: one reachable and two unreachable make 3.
    EXPECT_EQ(notifications_, 3);
    EXPECT_FALSE(reachability_->isReachable());
    EXPECT_FALSE(service_->isReachable());
    EXPECT_FALSE(service_->usesWiredEthernet());
}

}  // namespace
