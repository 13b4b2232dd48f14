/*
 * Runs the socket client against the loopback of a fresh network namespace, once where datagram
 * ICMP sockets are permitted and once where only a raw one is left. The fixture prepares the
 * namespace, starts the client inside it and gives it a delegate on a serial queue. The delegate
 * turns callbacks into events in a recorder, and the test thread waits on their running count, so
 * each test first waits for the event of the start.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/icmp/IcmpEchoSocketClient.h"
#include "testbed/NetworkNamespace.h"
#include "testbed/Recorder.h"
#include "testbed/RunProgram.h"

namespace platform {
namespace {

using SocketKind = IcmpEchoSocketClient::SocketKind;

struct Started {
    std::string address;
};
// Stands for a failed start and a failed send alike, so a test that expects a reply stops at its
// variant check after either.
struct Failed {
    std::string description;
};
struct Replied {
    std::uint16_t sequenceNumber;
};
using Event = std::variant<Started, Failed, Replied>;

class RecordingDelegate : public IcmpEchoClientDelegate {
public:
    void icmpEchoClientDidStart(const std::string& address) override { events.record(Started{address}); }
    void icmpEchoClientDidFail(const Error& error) override { events.record(Failed{error.description()}); }
    void icmpEchoClientDidFailToSendPacket(const std::vector<std::uint8_t>&, std::uint16_t,
                                           const Error& error) override {
        events.record(Failed{error.description()});
    }
    void icmpEchoClientDidReceiveReply(const std::vector<std::uint8_t>&, std::uint16_t sequenceNumber) override {
        events.record(Replied{sequenceNumber});
    }

    testbed::Recorder<Event> events;
};

// One test parameter: a kernel setting and the socket kind the client is expected to end up with
// under it.
struct SocketPath {
    std::string name;
    std::string pingGroupRange;
    SocketKind kind;

    friend void PrintTo(const SocketPath& path, std::ostream* out) { *out << path.name; }
};

class IcmpEchoSocketClientInNamespace : public ::testing::TestWithParam<SocketPath> {
protected:
    void SetUp() override {
        auto made = testbed::NetworkNamespace::create("icmpc");
        ASSERT_TRUE(made) << made.error();
        ns_ = std::move(*made);
        auto up = ns_->ip({"link", "set", "lo", "up"});
        ASSERT_TRUE(up) << up.error();
        // Linux keeps this setting per network namespace, so it is written from inside ns_ and the
        // host's own value stays as it was. A result alone only shows that the program ran, hence
        // the separate check of its exit status.
        auto set = testbed::runProgram({"ip", "netns", "exec", ns_->name(), "sysctl", "-q", "-w",
                                        "net.ipv4.ping_group_range=" + GetParam().pingGroupRange});
        ASSERT_TRUE(set) << set.error();
        ASSERT_EQ(set->exitStatus, 0) << set->output;
    }

    // Starts a client inside the namespace: its socket is made there, on the starting thread.
    std::shared_ptr<IcmpEchoSocketClient> startInside(const std::string& host) {
        auto client = IcmpEchoSocketClient::create(host);
        // The delegate is set before the start, so that the start's own event has a receiver.
        client->setDelegate(delegate_, queue_);
        auto entered = ns_->runInside([&] {
            client->start();
            return true;
        });
        EXPECT_TRUE(entered) << entered.error();
        return client;
    }

    std::unique_ptr<testbed::NetworkNamespace> ns_;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    std::shared_ptr<DispatchQueue> queue_ = DispatchQueue::serial("IcmpEchoSocketClientTests");
};

TEST_P(IcmpEchoSocketClientInNamespace, RepliesOfTheLoopbackAnswerEachRequestOnce) {
    for (const std::string host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        // A new delegate for each host begins with an empty recorder, so the waits for 1, 2 and 3
        // events hold for the second host too.
        delegate_ = std::make_shared<RecordingDelegate>();
        auto client = startInside(host);
        ASSERT_TRUE(delegate_->events.waitForCount(1));
        ASSERT_TRUE(std::holds_alternative<Started>(delegate_->events.values()[0]));
        EXPECT_EQ(std::get<Started>(delegate_->events.values()[0]).address, host);
        EXPECT_EQ(client->socketKind(), GetParam().kind);

        const std::uint16_t first = client->sendPing();
        ASSERT_TRUE(delegate_->events.waitForCount(2));
        // Sent only after the first reply has arrived, which fixes the order: events[1] belongs to
        // the first request and events[2] to the second.
        const std::uint16_t second = client->sendPing();
        ASSERT_TRUE(delegate_->events.waitForCount(3));
        client->stop();
        const auto events = delegate_->events.values();
        ASSERT_EQ(events.size(), 3u);
        ASSERT_TRUE(std::holds_alternative<Replied>(events[1]));
        ASSERT_TRUE(std::holds_alternative<Replied>(events[2]));
        EXPECT_EQ(std::get<Replied>(events[1]).sequenceNumber, first);
        EXPECT_EQ(std::get<Replied>(events[2]).sequenceNumber, second);
        EXPECT_NE(first, second);
    }
}

TEST_P(IcmpEchoSocketClientInNamespace, AHostThatDoesNotResolveFailsTheStart) {
    // The top-level name "invalid" is reserved and never registered, so the lookup has to fail.
    auto client = startInside("no-such-host.invalid");
    ASSERT_TRUE(delegate_->events.waitForCount(1));
    const auto events = delegate_->events.values();
    ASSERT_TRUE(std::holds_alternative<Failed>(events[0]));
    EXPECT_NE(std::get<Failed>(events[0]).description.find("no-such-host.invalid"), std::string::npos);
    EXPECT_FALSE(client->socketKind().has_value());
}

TEST_P(IcmpEchoSocketClientInNamespace, NothingIsReportedAfterStop) {
    auto client = startInside("127.0.0.1");
    ASSERT_TRUE(delegate_->events.waitForCount(1));
    // The delegate's queue is held until stop() has returned, so the loopback's reply, however
    // fast, is read only after the stop; a reply read before it would be a report before stop.
    std::promise<void> stopped;
    // The wait is bounded, so the queue is released after ten seconds even if stop() hangs.
    queue_->async([held = stopped.get_future().share()] { held.wait_for(std::chrono::seconds(10)); });
    client->sendPing();
    client->stop();
    stopped.set_value();
    // A block queued behind the reply's would run after it: once it ran, so had the reply's.
    auto drained = std::make_shared<testbed::Recorder<bool>>();
    // The delay gives the loopback's reply time to arrive and be queued ahead of this block.
    queue_->asyncAfter(std::chrono::milliseconds(200), [drained] { drained->record(true); });
    ASSERT_TRUE(drained->waitForCount(1));
    // The one event is the start's; a reply or a send failure let through would make it two.
    EXPECT_EQ(delegate_->events.count(), 1u);
    EXPECT_FALSE(client->socketKind().has_value());
}

// The range "0 2147483647" lets every group in it open datagram ICMP sockets. In "1 0" the lower
// bound exceeds the upper, so the range is empty, no group is admitted, and the client is expected
// to use a raw socket.
INSTANTIATE_TEST_SUITE_P(
    SocketPaths, IcmpEchoSocketClientInNamespace,
    ::testing::Values(SocketPath{.name = "Datagram", .pingGroupRange = "0 2147483647", .kind = SocketKind::datagram},
                      SocketPath{.name = "Raw", .pingGroupRange = "1 0", .kind = SocketKind::raw}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace platform
