// OpenVPN tunnels of a real helper program, driven through the helper client, against the bed's
// OpenVPN server: the helper runs in the bed's client namespace, so its resolver rewrite reaches
// only the bed's resolv.conf.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BedSuite.h"
#include "helper/HelperCommunicator.h"
#include "platform/dispatch/DispatchQueue.h"
#include "testbed/NetworkBed.h"
#include "testbed/Recorder.h"

namespace {

using namespace std::chrono_literals;
using helpertool::testing::readText;
using namespace helpertool::tunnels::testing;
using testbed::NetworkBed;

// What the client hears: statuses, OpenVPN events by name, errors.
class Listener : public tessary::VPNStatusObserver, public helper::HelperOpenVPNLogObserver {
public:
    void vpnStatusDidChange(tessary::VPNStatus status) override { statuses.record(status); }
    void handleLog(const std::string& text) override {
        // "<banner>event: message"
        const auto start = text.rfind("----------\n");
        const auto body = start == std::string::npos ? text : text.substr(start + 11);
        events.record(body.substr(0, body.find(':')));
        logs.record(text);
    }
    void handleVPNError(const std::string& error, const std::optional<std::string>& message,
                        bool isFatal) override {
        errors.record(error + (message ? " | " + *message : std::string()) + (isFatal ? " (fatal)" : ""));
    }

    testbed::Recorder<tessary::VPNStatus> statuses;
    testbed::Recorder<std::string> events;
    testbed::Recorder<std::string> logs;
    testbed::Recorder<std::string> errors;
};

// Waits (bounded) until a value recorded after the first `from` satisfies the predicate.
template <class T>
bool awaitValue(const testbed::Recorder<T>& recorder, const std::function<bool(const T&)>& predicate,
                std::size_t from = 0, std::chrono::milliseconds bound = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const auto found = [&] {
        const auto values = recorder.values();
        return std::any_of(values.begin() + static_cast<std::ptrdiff_t>(std::min(from, values.size())),
                           values.end(), predicate);
    };
    for (;;) {
        const auto seen = recorder.count();
        if (found()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !recorder.waitForCount(seen + 1, left)) return found();
    }
}

bool isDisconnected(const std::string& event) { return event == "disconnected"; }

// One bed (OpenVPN server only) and one helper in its client namespace for the file; each test
// ends with no tunnel. The suite's client is heard through a listener of OpenVPN's callbacks.
class OpenVPNThroughHelper : public BedSuite<OpenVPNThroughHelper> {
public:
    static constexpr const char* kPrefix = "e11o";
    static NetworkBed::Options bedOptions() { return {.wireguardServer = false, .openvpnServer = true}; }

protected:
    void SetUp() override {
        BedSuite::SetUp();
        if (HasFatalFailure()) return;
        resolverBefore_ = readText(bed_->clientResolverFile());
        listener_ = std::make_shared<Listener>();
        const auto queue = platform::DispatchQueue::serial("openvpn-test.listener");
        communicator().addObserver(std::weak_ptr<tessary::VPNStatusObserver>(listener_), queue);
        communicator().addObserver(std::weak_ptr<helper::HelperOpenVPNLogObserver>(listener_), queue);
    }

    void TearDown() override {
        if (!listener_) return;
        const auto before = listener_->events.count();
        communicator().stopOpenVPNTunnel();
        EXPECT_TRUE(awaitValue<std::string>(listener_->events, isDisconnected, before));
    }

    helper::HelperCommunicator& communicator() { return client_->communicator(); }
    std::filesystem::path root() const { return helper_->root(); }

    std::filesystem::path openvpnFolder() const { return root() / "run/tavrin-helper/private/openvpn"; }

    bool openvpnRunsInClient() const {
        const auto pids = bed_->run(bed_->client(), {"ip", "netns", "pids", bed_->client().name()});
        if (!pids) return false;
        std::istringstream list(*pids);
        for (std::string pid; list >> pid;) {
            if (readText("/proc/" + pid + "/comm").starts_with("openvpn")) return true;
        }
        return false;
    }

    // The host route openvpn adds to the server through the client's gateway, so that the tunnel's
    // own packets go around the tunnel: empty when there is none.
    std::string serverRoute() const {
        const auto shown = bed_->run(
            bed_->client(), {"ip", "-4", "route", "show", std::string(NetworkBed::kServerAddress) + "/32"});
        return shown ? *shown : shown.error();
    }

    // Connects, then kills the helper with the tunnel up; the pid of the openvpn it leaves.
    std::optional<pid_t> connectThenKillTheHelper() {
        communicator().startOpenVPNTunnel(NetworkBed::kOpenvpnUsername, NetworkBed::kOpenvpnPassword,
                                          bed_->openvpnClientConfig());
        if (!awaitValue<tessary::VPNStatus>(listener_->statuses, isConnected)) {
            ADD_FAILURE() << "never connected: " << ::testing::PrintToString(listener_->logs.values());
            return std::nullopt;
        }
        const pid_t pid = std::stoi(readText(root() / "run/tavrin-helper/private/tunnels/openvpn.pid"));
        helper_->kill();
        return pid;
    }

    static bool isConnected(const tessary::VPNStatus& status) {
        return status == tessary::VPNStatus::connected;
    }

    std::string resolverBefore_;
    std::shared_ptr<Listener> listener_;
};

// The bed's configuration with one DNS line as the back-end appends it: connecting … connected,
// the server answers a ping through the tunnel, IPv6 is stopped at the tunnel, the credentials are
// in no file and on no command line, DNS lists the configuration's server before the pushed one;
// a stop takes it all back.
TEST_F(OpenVPNThroughHelper, ConnectsWithConfiguredDnsFirstAndStopsCleanly) {
    communicator().startOpenVPNTunnel(NetworkBed::kOpenvpnUsername, NetworkBed::kOpenvpnPassword,
                                bed_->openvpnClientConfig() + "\n dhcp-option DNS 10.202.0.53");
    ASSERT_TRUE(awaitValue<tessary::VPNStatus>(listener_->statuses, isConnected))
        << "never connected; errors: " << ::testing::PrintToString(listener_->errors.values())
        << " log: " << ::testing::PrintToString(listener_->logs.values());
    const auto events = listener_->events.values();
    const auto connecting = std::ranges::find(events, "connecting");
    const auto connected = std::ranges::find(events, "connected");
    EXPECT_LT(connecting - events.begin(), connected - events.begin()) << ::testing::PrintToString(events);

    const auto ping = bed_->run(bed_->client(), {"ping", "-c1", "-W2", NetworkBed::kOpenvpnServerAddress});
    EXPECT_TRUE(ping.has_value()) << ping.error();

    // The bed's server offers no IPv6: it goes to the tunnel and is answered there, never around it.
    const auto ping6 = bed_->run(bed_->client(), {"ping", "-6", "-c1", "-W2", NetworkBed::kInternetHost6});
    ASSERT_FALSE(ping6.has_value());
    EXPECT_NE(ping6.error().find("%tavtun0"), std::string::npos) << ping6.error();

    EXPECT_EQ(fileHolding(root(), NetworkBed::kOpenvpnPassword), std::nullopt);
    EXPECT_EQ(processHolding(NetworkBed::kOpenvpnPassword), std::nullopt);
    const auto resolver = readText(bed_->clientResolverFile());
    const auto configured = resolver.find("nameserver 10.202.0.53");
    const auto pushed = resolver.find("nameserver 10.202.0.1");
    ASSERT_NE(configured, std::string::npos) << resolver;
    ASSERT_NE(pushed, std::string::npos) << resolver;
    EXPECT_LT(configured, pushed) << resolver;

    const auto eventsBeforeStop = listener_->events.count();
    communicator().stopOpenVPNTunnel();
    ASSERT_TRUE(awaitValue<std::string>(listener_->events, isDisconnected, eventsBeforeStop));
    const auto all = listener_->events.values();
    // State events only: log lines of the running tunnel may still be on their way.
    std::vector<std::string> afterStop;
    std::copy_if(all.begin() + static_cast<std::ptrdiff_t>(eventsBeforeStop), all.end(),
                 std::back_inserter(afterStop), [](const std::string& event) { return event != "log"; });
    EXPECT_EQ(afterStop, (std::vector<std::string>{"disconnecting", "disconnected"}));
    EXPECT_FALSE(bed_->client().ip({"link", "show", "dev", "tavtun0"}).has_value());
    EXPECT_TRUE(std::filesystem::is_empty(openvpnFolder()));
    EXPECT_EQ(readText(bed_->clientResolverFile()), resolverBefore_);
    EXPECT_FALSE(openvpnRunsInClient());
}

// openvpn killed under a connected tunnel: the helper hears it end, says "disconnected" and takes
// back what the tunnel set.
TEST_F(OpenVPNThroughHelper, KilledOpenVPNEndsTheTunnelAndCleansUp) {
    communicator().startOpenVPNTunnel(NetworkBed::kOpenvpnUsername, NetworkBed::kOpenvpnPassword,
                                bed_->openvpnClientConfig());
    ASSERT_TRUE(awaitValue<tessary::VPNStatus>(listener_->statuses, isConnected))
        << ::testing::PrintToString(listener_->logs.values());
    ASSERT_NE(readText(bed_->clientResolverFile()), resolverBefore_);
    ASSERT_NE(serverRoute().find("via 10.200.1.1"), std::string::npos) << serverRoute();
    const auto pidFile = root() / "run/tavrin-helper/private/tunnels/openvpn.pid";
    const pid_t pid = std::stoi(readText(pidFile));
    const auto eventsBefore = listener_->events.count();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);

    ASSERT_TRUE(awaitValue<std::string>(listener_->events, isDisconnected, eventsBefore));
    EXPECT_EQ(communicator().vpnStatus(), tessary::VPNStatus::disconnected);
    EXPECT_FALSE(bed_->client().ip({"link", "show", "dev", "tavtun0"}).has_value());
    EXPECT_TRUE(std::filesystem::is_empty(openvpnFolder()));
    EXPECT_FALSE(std::filesystem::exists(pidFile));
    EXPECT_EQ(readText(bed_->clientResolverFile()), resolverBefore_);
    EXPECT_EQ(serverRoute(), "");
}

// A helper killed with its tunnel up leaves openvpn, its link, its route to the server, its files
// and the resolver change; its next start ends that openvpn (the bed reaps it) and removes the
// rest.
TEST_F(OpenVPNThroughHelper, TheStartAfterACrashEndsTheLeftTunnel) {
    const auto pidFile = root() / "run/tavrin-helper/private/tunnels/openvpn.pid";
    const auto pid = connectThenKillTheHelper();
    ASSERT_TRUE(pid.has_value());
    ASSERT_TRUE(openvpnRunsInClient());
    ASSERT_TRUE(bed_->client().ip({"link", "show", "dev", "tavtun0"}).has_value());
    ASSERT_NE(serverRoute().find("via 10.200.1.1"), std::string::npos) << serverRoute();

    const auto restarted = helper_->restart();
    ASSERT_TRUE(restarted.has_value()) << restarted.error();
    EXPECT_TRUE(bed_->reapAdopted(*pid));
    EXPECT_FALSE(openvpnRunsInClient());
    EXPECT_FALSE(bed_->client().ip({"link", "show", "dev", "tavtun0"}).has_value());
    EXPECT_TRUE(std::filesystem::is_empty(openvpnFolder()));
    EXPECT_FALSE(std::filesystem::exists(pidFile));
    EXPECT_EQ(readText(bed_->clientResolverFile()), resolverBefore_);
    EXPECT_EQ(serverRoute(), "");
}

// The helper and then its openvpn killed: nothing deleted the route to the server through the
// client's gateway, and the helper's next start does.
TEST_F(OpenVPNThroughHelper, TheStartAfterACrashDeletesTheRouteAKilledOpenVPNLeft) {
    const auto pid = connectThenKillTheHelper();
    ASSERT_TRUE(pid.has_value());
    ASSERT_EQ(::kill(*pid, SIGKILL), 0);
    ASSERT_TRUE(bed_->reapAdopted(*pid));
    ASSERT_NE(serverRoute().find("via 10.200.1.1"), std::string::npos) << serverRoute();

    const auto restarted = helper_->restart();
    ASSERT_TRUE(restarted.has_value()) << restarted.error();
    EXPECT_EQ(serverRoute(), "");
    EXPECT_FALSE(bed_->client().ip({"link", "show", "dev", "tavtun0"}).has_value());
    EXPECT_TRUE(std::filesystem::is_empty(openvpnFolder()));
    EXPECT_EQ(readText(bed_->clientResolverFile()), resolverBefore_);
}

// OpenVPN exits 0 after an authentication failure: the management lines tell.
TEST_F(OpenVPNThroughHelper, WrongPasswordIsAFatalErrorAndNeverConnects) {
    communicator().startOpenVPNTunnel(NetworkBed::kOpenvpnUsername, "wrong password", bed_->openvpnClientConfig());
    ASSERT_TRUE(awaitValue<std::string>(
        listener_->errors,
        [](const std::string& e) { return e.starts_with("AUTH_FAILED") && e.ends_with("(fatal)"); }))
        << ::testing::PrintToString(listener_->errors.values())
        << ::testing::PrintToString(listener_->logs.values());
    ASSERT_TRUE(awaitValue<std::string>(listener_->events, isDisconnected));
    EXPECT_FALSE(std::ranges::any_of(listener_->statuses.values(), isConnected));
    EXPECT_FALSE(openvpnRunsInClient());
}

// A refused configuration writes nothing and starts nothing; the error names the directive only.
TEST_F(OpenVPNThroughHelper, RefusedDirectivesStartNothing) {
    struct Refusal {
        const char* line;
        const char* error;
    };
    for (const auto& row : {Refusal{"up \"/bin/sh -c id\"", "unsupported directive: up (fatal)"},
                            Refusal{"plugin x.so", "unsupported directive: plugin (fatal)"},
                            Refusal{"script-security 2", "unsupported directive: script-security (fatal)"}}) {
        SCOPED_TRACE(row.line);
        const auto errorsBefore = listener_->errors.count();
        const auto eventsBefore = listener_->events.count();
        communicator().startOpenVPNTunnel(NetworkBed::kOpenvpnUsername, NetworkBed::kOpenvpnPassword,
                                    bed_->openvpnClientConfig() + row.line + "\n");
        ASSERT_TRUE(listener_->errors.waitForCount(errorsBefore + 1));
        ASSERT_TRUE(listener_->events.waitForCount(eventsBefore + 1));
        EXPECT_EQ(listener_->errors.values()[errorsBefore], row.error);
        EXPECT_EQ(listener_->events.values()[eventsBefore], "disconnected");
        EXPECT_FALSE(openvpnRunsInClient());
        EXPECT_FALSE(std::filesystem::exists(openvpnFolder() / "client.conf"));
    }
}

}  // namespace
