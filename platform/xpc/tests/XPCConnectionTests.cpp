/*
 * Runs the client connection and the listener against each other over a Unix socket in a temporary
 * directory, with both ends in one process. The fixture binds the socket and starts a listener
 * whose handler picks its behaviour from the selector of the incoming call. A test sends calls
 * through an XPCConnection, and the callbacks put replies, errors and handler events into a
 * Recorder. The callbacks are asynchronous, so a test waits for the expected count before it reads
 * the recorded values, and handlers are set before the first call.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/xpc/XPCConnection.h"
#include "platform/xpc/XPCError.h"
#include "platform/xpc/XPCListener.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"

namespace {

using platform::XPCConnection;
using platform::XPCListener;
using platform::XPCMessage;

// A listener that answers "echo:" with its argument, "fail:" with an error frame, "hang:" never,
// "close:" by closing, and "shout:" with a callback before the reply.
class XPCConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.path() / "helper.sock";
        auto fd = XPCListener::bindSocket(path_, 0666);
        ASSERT_TRUE(fd.has_value()) << fd.error().description();
        listener_ = XPCListener::create(
            *fd,
            [this](const platform::PeerCredentials& peer) {
                // Read before recording: a test that waits for the admission may end right after it.
                const bool admit = admit_;
                admitted_.record(peer.pid);
                return admit;
            },
            [](const std::shared_ptr<platform::XPCPeerConnection>& connection, XPCMessage message) {
                if (message.selector == "echo:") {
                    // at() throws when there is no element 0, so a test that sends "echo:" to this
                    // listener passes at least one argument.
                    connection->send(XPCMessage::reply(message.id, message.arguments.at(0)));
                } else if (message.selector == "fail:") {
                    connection->send(XPCMessage::error(message.id, "unknown selector"));
                } else if (message.selector == "close:") {
                    connection->close();
                } else if (message.selector == "shout:") {
                    connection->send(XPCMessage::callback("generalLog:", nlohmann::ordered_json::array({"hello"})));
                    connection->send(XPCMessage::reply(message.id, true));
                }
            },
            platform::DispatchQueue::serial("test.listener"));
    }

    // Declared first and so destroyed last: the directory is still there when the fixture lets go
    // of the listener whose socket lies in it.
    testbed::TempDir dir_;
    std::filesystem::path path_;
    std::shared_ptr<XPCListener> listener_;
    testbed::Recorder<pid_t> admitted_;
    // The admission callback reads this without a lock, so a test that changes it does so before
    // it creates a connection.
    bool admit_ = true;
};

// One outcome of a call. `replied` tells which members count: `value` after a reply, `code` and
// `description` after an error; the others keep their empty defaults.
struct Answer {
    bool replied = false;
    nlohmann::ordered_json value;
    std::int64_t code = 0;
    std::string description;
};

// Sends a call whose two callbacks feed the same recorder, so a wait for one answer ends on
// success and on failure alike, and the test then checks which it was. The recorder is captured by
// reference and has to live until the callback has run.
void callRecording(XPCConnection& connection, const std::string& selector, nlohmann::ordered_json arguments,
                   testbed::Recorder<Answer>& answers) {
    connection.call(
        selector, std::move(arguments),
        [&answers](const nlohmann::ordered_json& value) { answers.record({.replied = true, .value = value, .code = 0, .description = {}}); },
        [&answers](const platform::Error& error) {
            answers.record({.replied = false, .value = {}, .code = error.code(), .description = error.description()});
        });
}

TEST_F(XPCConnectionTest, CallsGetTheirReplyOrTheirErrorOnce) {
    const auto connection = XPCConnection::create(path_);
    testbed::Recorder<Answer> answers;
    callRecording(*connection, "echo:", nlohmann::ordered_json::array({"abc"}), answers);
    callRecording(*connection, "fail:", nlohmann::ordered_json::array(), answers);
    ASSERT_TRUE(answers.waitForCount(2));
    const auto values = answers.values();
    EXPECT_TRUE(values[0].replied);
    EXPECT_EQ(values[0].value, "abc");
    EXPECT_FALSE(values[1].replied);
    EXPECT_EQ(values[1].code, 4101);
    // The handler supplies only "unknown selector"; the code 4101 and the prefix are added on the
    // way to the error callback.
    EXPECT_EQ(values[1].description, "Reply invalid: unknown selector");
    ASSERT_TRUE(admitted_.waitForCount(1));
    // The client lives in the test process, so the pid that the listener sees for its peer is our
    // own.
    EXPECT_EQ(admitted_.values()[0], ::getpid());
}

TEST_F(XPCConnectionTest, CallbacksArriveInOrderBeforeTheReply) {
    const auto connection = XPCConnection::create(path_);
    testbed::Recorder<std::string> events;
    // Set before the call, because the callback is sent ahead of the reply and would otherwise
    // find no handler. Both go into one recorder, which is what makes their relative order
    // visible.
    connection->setCallbackHandler(
        [&events](const std::string& selector, const nlohmann::ordered_json&) { events.record(selector); });
    connection->call("shout:", nlohmann::ordered_json::array(),
                     [&events](const nlohmann::ordered_json&) { events.record("reply"); }, nullptr);
    ASSERT_TRUE(events.waitForCount(2));
    EXPECT_EQ(events.values(), (std::vector<std::string>{"generalLog:", "reply"}));
}

TEST_F(XPCConnectionTest, EndOfStreamFailsPendingCallsThenRunsTheInterruptionHandlerAndReconnects) {
    const auto connection = XPCConnection::create(path_);
    testbed::Recorder<std::string> events;
    connection->setInterruptionHandler([&events] { events.record("interrupted"); });
    // No branch of the listener's handler matches "hang:", so this call stays pending until the
    // next one makes the listener close the connection.
    connection->call("hang:", nlohmann::ordered_json::array(), [&events](const auto&) { events.record("reply"); },
                     [&events](const platform::Error& error) { events.record(std::to_string(error.code())); });
    connection->call("close:", nlohmann::ordered_json::array(), [&events](const auto&) { events.record("reply"); },
                     [&events](const platform::Error& error) { events.record(std::to_string(error.code())); });
    ASSERT_TRUE(events.waitForCount(3));
    // The first 4097 is for "hang:", the second for "close:", which gets no reply of its own
    // either. The interruption handler comes after both, so it finds no call still pending.
    EXPECT_EQ(events.values(), (std::vector<std::string>{"4097", "4097", "interrupted"}));

    // The same connection object is used again: an interruption does not end it, and the next call
    // reaches the listener over a new socket.
    testbed::Recorder<Answer> answers;
    callRecording(*connection, "echo:", nlohmann::ordered_json::array({1}), answers);
    ASSERT_TRUE(answers.waitForCount(1));
    EXPECT_TRUE(answers.values()[0].replied);
}

TEST_F(XPCConnectionTest, FailedConnectFailsTheCallAndRunsTheInvalidationHandler) {
    const auto connection = XPCConnection::create(dir_.path() / "missing.sock");
    testbed::Recorder<std::string> events;
    connection->setInvalidationHandler([&events] { events.record("invalidated"); });
    connection->call("echo:", nlohmann::ordered_json::array({1}), [&events](const auto&) { events.record("reply"); },
                     [&events](const platform::Error& error) { events.record(error.description()); });
    ASSERT_TRUE(events.waitForCount(2));
    // A connect that fails outright runs the invalidation handler, unlike the loss of an
    // established connection, which runs the interruption handler. The failed call is told first
    // here too.
    EXPECT_EQ(events.values(), (std::vector<std::string>{"Connection invalid", "invalidated"}));
}

TEST_F(XPCConnectionTest, RefusedPeerIsClosedWithoutAFrame) {
    admit_ = false;
    const auto connection = XPCConnection::create(path_);
    testbed::Recorder<Answer> answers;
    callRecording(*connection, "echo:", nlohmann::ordered_json::array({1}), answers);
    ASSERT_TRUE(answers.waitForCount(1));
    EXPECT_FALSE(answers.values()[0].replied);
    // The same code as when an admitted connection is closed by the listener, so the code alone
    // does not tell the client that it was refused.
    EXPECT_EQ(answers.values()[0].code, 4097);
}

TEST_F(XPCConnectionTest, OversizedLengthPrefixClosesTheConnectionAndTheListenerStaysUp) {
    // A raw client announces a frame of 2 GiB; the listener must close it, not allocate.
    auto raw = platform::XPCListener::bindSocket(dir_.path() / "unused.sock", 0600);
    ASSERT_TRUE(raw.has_value());
    ::close(*raw);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the copy stops one byte short of the array, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The length is big-endian: 0x80000000 is 2,147,483,648. Only these four bytes are sent, so
    // the listener has to decide from the length alone.
    const std::uint8_t header[] = {0x80, 0, 0, 0};
    ASSERT_EQ(::send(fd, header, sizeof header, MSG_NOSIGNAL), 4);
    char byte = 0;
    // Blocks until a byte or the end of the stream arrives. An error frame sent before closing
    // would make this return 1 instead of 0.
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);  // closed without a frame
    ::close(fd);

    const auto connection = XPCConnection::create(path_);
    testbed::Recorder<Answer> answers;
    callRecording(*connection, "echo:", nlohmann::ordered_json::array({2}), answers);
    ASSERT_TRUE(answers.waitForCount(1));
    EXPECT_TRUE(answers.values()[0].replied);
}

}  // namespace

namespace {

TEST_F(XPCConnectionTest, DroppedConnectionStillFailsItsPendingCalls) {
    // Lives outside the block below, since the error callback writes to it once the connection has
    // been dropped.
    testbed::Recorder<Answer> answers;
    {
        const auto connection = XPCConnection::create(path_);
        callRecording(*connection, "hang:", nlohmann::ordered_json::array(), answers);
        // Makes sure that the connection was really established before the block ends and drops
        // it.
        ASSERT_TRUE(admitted_.waitForCount(1));
    }
    ASSERT_TRUE(answers.waitForCount(1));
    // Dropping the connection on the client's side gives 4099, not the 4097 of a close by the
    // listener.
    EXPECT_EQ(answers.values()[0].code, 4099);
}

}  // namespace

namespace {

// Descriptors without close-on-exec would outlive an exec of the program, and a listening
// socket left that way takes connections nobody ever accepts.
std::size_t inheritableDescriptors() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        // A descriptor closed since it was listed gives -1 and is skipped. The iterator's own
        // descriptor is listed as well, but alike in both counts, so comparing them still works.
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ++count;
    }
    return count;
}

TEST_F(XPCConnectionTest, ListenerAndConnectionsKeepNoDescriptorAcrossExec) {
    // Taken after SetUp, so the fixture's own listener is already part of the baseline.
    const auto before = inheritableDescriptors();
    testbed::TempDir other;
    auto fd = XPCListener::bindSocket(other.path() / "second.sock", 0600);
    ASSERT_TRUE(fd.has_value());
    const auto listener = XPCListener::create(*fd, [](const platform::PeerCredentials&) { return true; },
                                              [](const auto&, XPCMessage) {}, platform::DispatchQueue::serial("t"));
    const auto connection = XPCConnection::create(path_);
    testbed::Recorder<Answer> answers;
    callRecording(*connection, "echo:", nlohmann::ordered_json::array({1}), answers);
    // Once the answer is here, the client's socket and the one accepted for it both exist, so the
    // second count covers them along with the second listener.
    ASSERT_TRUE(answers.waitForCount(1));
    EXPECT_EQ(inheritableDescriptors(), before);
}

}  // namespace
