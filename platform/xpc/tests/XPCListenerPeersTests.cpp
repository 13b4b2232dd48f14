#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/xpc/XPCConnection.h"
#include "platform/xpc/XPCFrame.h"
#include "platform/xpc/XPCListener.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"

namespace {

using Json = nlohmann::ordered_json;
using platform::XPCListener;
using platform::XPCMessage;

// A raw peer: it writes frames and reads only when the test says so.
class RawPeer {
public:
    RawPeer() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    explicit RawPeer(const std::filesystem::path& path) : RawPeer() { connect(path); }
    ~RawPeer() { close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connect(const std::filesystem::path& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        return connected_;
    }
    bool connected() const { return connected_; }
    bool call(std::int64_t id, const std::string& selector) { return calls(id, 1, selector); }
    // `count` calls from `firstId` on, in one write, as a flood arrives.
    bool calls(std::int64_t firstId, int count, const std::string& selector) {
        std::vector<std::uint8_t> bytes;
        for (std::int64_t id = firstId; id < firstId + count; ++id) {
            const auto frame = platform::encodeFrame(XPCMessage::call(id, selector, Json::array()));
            if (!frame) return false;
            bytes.insert(bytes.end(), frame->begin(), frame->end());
        }
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Waits until the listener has read everything this peer sent (bounded).
    bool waitUntilRead() const {
        for (int round = 0; round < 10000; ++round) {
            int unread = 0;
            if (::ioctl(fd_, SIOCOUTQ, &unread) != 0) return false;
            if (unread == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // True while the listener has not closed its end.
    bool openAtTheOtherEnd() const {
        pollfd entry{.fd = fd_, .events = POLLRDHUP, .revents = 0};
        return ::poll(&entry, 1, 0) >= 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
    }
    // The replies that arrive until `count` of them did or the listener closes.
    std::size_t readReplies(std::size_t count) {
        platform::XPCFrameReader reader;
        std::size_t replies = 0;
        std::vector<std::uint8_t> chunk(65536);
        while (replies < count) {
            const ssize_t got = ::recv(fd_, chunk.data(), chunk.size(), 0);
            if (got <= 0) break;
            reader.feed(std::span(chunk.data(), static_cast<std::size_t>(got)));
            for (auto message = reader.next(); message && *message; message = reader.next()) {
                if ((*message)->kind == XPCMessage::Kind::reply) ++replies;
            }
        }
        return replies;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool connected_ = false;
};

// A listener whose handler records each call it runs, in order: "gate:" waits until the test
// opens the gate, "fill:" answers with half a mebibyte, anything else with true.
class XPCListenerPeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.path() / "helper.sock";
        auto fd = XPCListener::bindSocket(path_, 0600);
        ASSERT_TRUE(fd.has_value()) << fd.error().description();
        listener_ = XPCListener::create(
            *fd,
            [seen = seen_](const platform::PeerCredentials& peer) {
                seen->admitted.record(peer.pid);
                return true;
            },
            [seen = seen_](const std::shared_ptr<platform::XPCPeerConnection>& connection,
                           XPCMessage message) {
                seen->handled.record(message.selector);
                if (message.selector == "gate:") {
                    std::unique_lock lock(seen->gateMutex);
                    seen->gateChanged.wait(lock, [&] { return seen->gateOpen; });
                }
                const Json answer =
                    message.selector == "fill:" ? Json(std::string(512 * 1024, 'x')) : Json(true);
                connection->send(XPCMessage::reply(message.id, answer));
            },
            platform::DispatchQueue::serial("test.listener"));
    }
    void TearDown() override { openGate(); }

    void openGate() {
        std::lock_guard lock(seen_->gateMutex);
        seen_->gateOpen = true;
        seen_->gateChanged.notify_all();
    }
    // A call of a well-behaved client; true once it is answered.
    bool pingAnswered() {
        const auto connection = platform::XPCConnection::create(path_);
        testbed::Recorder<bool> answers;
        connection->call(
            "ping:", Json::array(), [&answers](const Json&) { answers.record(true); },
            [&answers](const platform::Error&) { answers.record(false); });
        return answers.waitForCount(1, std::chrono::seconds(30)) && answers.values()[0];
    }
    std::size_t handledBefore(const std::string& selector, const std::string& mark) const {
        const auto calls = handled_.values();
        const auto end = std::find(calls.begin(), calls.end(), mark);
        return static_cast<std::size_t>(std::count(calls.begin(), end, selector));
    }

    testbed::TempDir dir_;
    std::filesystem::path path_;
    // What the handlers touch, shared with them: a handler may still run for a peer's backlog
    // after the test, and this fixture, ended.
    struct Seen {
        testbed::Recorder<pid_t> admitted;
        testbed::Recorder<std::string> handled;
        std::mutex gateMutex;
        std::condition_variable gateChanged;
        bool gateOpen = false;
    };
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
    testbed::Recorder<pid_t>& admitted_ = seen_->admitted;
    testbed::Recorder<std::string>& handled_ = seen_->handled;
    std::shared_ptr<XPCListener> listener_;
};

TEST_F(XPCListenerPeersTest, APeersBacklogWaitsInItsSocketNotBeforeAnotherPeersCall) {
    RawPeer flooder(path_);
    ASSERT_TRUE(flooder.connected());
    ASSERT_TRUE(flooder.call(1, "gate:"));
    ASSERT_TRUE(flooder.calls(2, 1000, "flood:"));
    ASSERT_TRUE(handled_.waitForCount(1));

    RawPeer other(path_);
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(other.call(1, "ping:"));
    // The listener has taken the ping: it is queued behind what the flooder has queued so far.
    ASSERT_TRUE(other.waitUntilRead());
    openGate();
    EXPECT_EQ(other.readReplies(1), 1u);
    // Only the few calls the flooder had in flight went first, not its backlog.
    EXPECT_LT(handledBefore("flood:", "ping:"), 100u);
}

TEST_F(XPCListenerPeersTest, APeerThatDoesNotReadItsAnswersHoldsUpNobody) {
    RawPeer silent(path_);
    ASSERT_TRUE(silent.connected());
    // Two mebibytes of answers: far more than its socket takes while it does not read.
    ASSERT_TRUE(silent.calls(1, 4, "fill:"));
    ASSERT_TRUE(handled_.waitForCount(4, std::chrono::seconds(30)));

    EXPECT_TRUE(pingAnswered());
    // The other peer was answered while the silent one is still connected, and its answers wait for it.
    EXPECT_TRUE(silent.openAtTheOtherEnd());
    EXPECT_EQ(silent.readReplies(4), 4u);
}

TEST_F(XPCListenerPeersTest, CallsAPeerLeftQueuedWhenItHungUpAreDropped) {
    {
        RawPeer leaving(path_);
        ASSERT_TRUE(leaving.connected());
        ASSERT_TRUE(leaving.call(1, "gate:"));
        ASSERT_TRUE(leaving.calls(2, 5, "flood:"));
        ASSERT_TRUE(handled_.waitForCount(1));
    }
    openGate();
    EXPECT_TRUE(pingAnswered());
    EXPECT_EQ(handled_.values(), (std::vector<std::string>{"gate:", "ping:"}));
}

// Descriptors run out: the limit lowered to what the process has open, plus what the test uses.
class XPCListenerOutOfDescriptorsTest : public XPCListenerPeersTest {
protected:
    void SetUp() override {
        XPCListenerPeersTest::SetUp();
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
        }
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(highest + 16);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    void TearDown() override {
        for (const int fd : fillers_) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
        XPCListenerPeersTest::TearDown();
    }
    void useEveryDescriptor() {
        for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0;
             fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
            fillers_.push_back(fd);
        }
    }
    static double processSeconds() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }

    rlimit saved_{};
    std::vector<int> fillers_;
};

TEST_F(XPCListenerOutOfDescriptorsTest, AcceptingBacksOffInsteadOfSpinningAndAcceptsOnceOneIsFree) {
    // The threads that serve are running before descriptors run out; this peer stays connected,
    // so that no descriptor comes free meanwhile.
    RawPeer first(path_);
    ASSERT_TRUE(first.call(1, "ping:"));
    ASSERT_EQ(first.readReplies(1), 1u);
    RawPeer waiting;
    // No assertion while none is free: the sanitizers' own checks need descriptors too.
    useEveryDescriptor();
    const bool exhausted = !fillers_.empty();
    const bool queued = waiting.connect(path_) && waiting.call(1, "ping:");
    // The peer stays queued and the socket readable the whole second: a loop that retries at
    // once burns the core it gets, a backing-off one sleeps.
    const double before = processSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double used = processSeconds() - before;
    const std::size_t admitted = admitted_.count();
    for (const int fd : fillers_) ::close(fd);
    fillers_.clear();

    ASSERT_TRUE(exhausted);
    ASSERT_TRUE(queued);
    EXPECT_EQ(admitted, 1u);
    EXPECT_LT(used, 0.25);
    EXPECT_TRUE(handled_.waitForCount(2));
    EXPECT_EQ(waiting.readReplies(1), 1u);
}

}  // namespace
