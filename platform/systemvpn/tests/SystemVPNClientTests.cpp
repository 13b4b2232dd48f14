/*
 * Tests the client manager over a real socket, first with nothing listening and then with the real
 * service in the same process. The fixture gives the service paths to programs that do not exist,
 * so configurations can be saved, loaded and removed while a tunnel start has to fail. Requests
 * complete asynchronously and are made synchronous by a helper that waits for the completion;
 * status changes come separately as notifications and are waited for on their own recorder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/systemvpn/SystemVPNClient.h"
#include "platform/systemvpn/SystemVPNError.h"
#include "platform/systemvpn/service/SystemVPNService.h"
#include "platform/xpc/XPCListener.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"

namespace {

using platform::SystemVPNErrorCode;
using platform::SystemVPNStatus;

std::int64_t code(SystemVPNErrorCode value) { return static_cast<std::int64_t>(value); }

// The completion's error, once it arrived.
std::optional<platform::Error> completed(const std::function<void(platform::SystemVPNManager::Completion)>& call) {
    testbed::Recorder<std::optional<platform::Error>> result;
    // Turns a call with a completion into one that returns its error. The recorder lives on this
    // stack frame, which is why the wait comes before the return.
    call([&result](std::optional<platform::Error> error) { result.record(std::move(error)); });
    EXPECT_TRUE(result.waitForCount(1));
    // With no completion the wait above has already failed the test; the empty check only avoids
    // indexing an empty list.
    return result.values().empty() ? std::nullopt : result.values()[0];
}

// Covers all four requests that need the service, and checks domain, code and a phrase of the text
// for each, as the user has to learn which program is not running.
TEST(SystemVPNClientTest, WithoutTheServiceEveryRequestNamesTheHelperProgramsService) {
    testbed::TempDir folder;
    // The folder is new and nothing binds this path, so there is no socket to connect to.
    const auto manager = platform::SystemVPNClientManager::create(folder.path() / "systemvpn.sock");
    manager->setProtocolConfiguration(platform::IKEv2Protocol::create());
    const auto check = [](const std::optional<platform::Error>& error) {
        // An ASSERT in a lambda leaves only the lambda, so the later requests are still checked
        // after one fails.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain(), platform::kSystemVPNErrorDomain);
        EXPECT_EQ(error->code(), code(SystemVPNErrorCode::serviceUnreachable));
        EXPECT_NE(error->description().find("system VPN service of the helper program"), std::string::npos);
    };
    check(completed([&](auto done) { manager->loadFromPreferences(std::move(done)); }));
    check(completed([&](auto done) { manager->saveToPreferences(std::move(done)); }));
    check(completed([&](auto done) { manager->removeFromPreferences(std::move(done)); }));
    // A start reports its failure in the return value and not through a completion, so its error
    // goes to the check directly.
    const auto started = manager->connection()->startVPNTunnel({.username = "alice", .password = "secret"});
    ASSERT_FALSE(started.has_value());
    check(started.error());
    EXPECT_EQ(manager->connection()->status(), SystemVPNStatus::invalid);
}

// The real service behind a socket of the test, with a charon that cannot start: everything but
// a tunnel works.
class SystemVPNClientWithServiceTest : public testing::Test {
protected:
    void SetUp() override {
        // The charon and trust anchor paths do not exist, while the store lies in the temporary
        // folder and works. That is what lets saving succeed and starting fail in one test.
        service = platform::systemvpn::SystemVPNService::create(
            {.charonProgram = "/nonexistent/charon-systemd",
             .trustAnchors = "/nonexistent/anchors.pem",
             .ipsec = platform::systemvpn::IPsecBackend::userspace,
             .charonFolder = folder.path() / "charon",
             .storeFolder = folder.path() / "store",
             .unshareProgram = std::nullopt,
             .ipProgram = std::nullopt},
            {});
        // The socket is bound before the listener is made, with access for its owner only. If
        // binding fails, the ASSERT leaves SetUp with a null listener, which TearDown allows for.
        auto bound = platform::XPCListener::bindSocket(socket(), 0600);
        ASSERT_TRUE(bound.has_value());
        // The peer check accepts everyone because the only client is this process. Messages go to
        // the service on the service's own queue.
        listener = platform::XPCListener::create(
            *bound, [](const platform::PeerCredentials&) { return true; },
            [service = service](const std::shared_ptr<platform::XPCPeerConnection>& connection, platform::XPCMessage message) {
                service->handle(connection, message);
            },
            service->queue());
    }
    void TearDown() override {
        // The listener stops first, so that no new message is handed to a service that is shutting
        // down.
        if (listener) listener->stop();
        service->shutdown();
    }
    std::filesystem::path socket() const { return folder.path() / "systemvpn.sock"; }

    // Declared first and so destroyed last: the socket and the store inside it outlive the service
    // and the listener.
    testbed::TempDir folder;
    std::shared_ptr<platform::systemvpn::SystemVPNService> service;
    std::shared_ptr<platform::XPCListener> listener;
};

// Follows one configuration from save to removal. The status goes from invalid to disconnected
// with the save and back to invalid with the removal.
TEST_F(SystemVPNClientWithServiceTest, SavedValuesLoadBackAndTheStatusFollows) {
    const auto manager = platform::SystemVPNClientManager::create(socket());
    testbed::Recorder<SystemVPNStatus> statuses;
    // Registered before the save, or the change to disconnected could be missed.
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        std::string(platform::kSystemVPNStatusDidChangeNotification), manager->connection(), nullptr,
        [&statuses, connection = manager->connection()](const platform::Notification&) {
            statuses.record(connection->status());
        });

    const auto protocol = platform::IKEv2Protocol::create();
    protocol->serverAddress = "vpn.example";
    protocol->remoteIdentifier = "vpn.example";
    protocol->localIdentifier = "alice";
    protocol->username = "alice";
    // Bytes and not text, so the value has to survive the Base64 step; these three travel as
    // "AQID".
    protocol->passwordReference = std::vector<std::uint8_t>{1, 2, 3};
    protocol->useExtendedAuthentication = true;
    manager->setLocalizedDescription("Tavrin");
    manager->setProtocolConfiguration(protocol);
    manager->setEnabled(true);
    manager->setOnDemandEnabled(true);
    manager->setOnDemandRules({{.action = platform::OnDemandRule::Action::connect}});
    EXPECT_FALSE(completed([&](auto done) { manager->saveToPreferences(std::move(done)); }).has_value());
    // The notification is separate from the save's completion and may come later, so it gets its
    // own wait.
    ASSERT_TRUE(statuses.waitForCount(1));
    EXPECT_EQ(statuses.values()[0], SystemVPNStatus::disconnected);

    // A second manager of the same user reads back every value.
    const auto other = platform::SystemVPNClientManager::create(socket());
    EXPECT_FALSE(completed([&](auto done) { other->loadFromPreferences(std::move(done)); }).has_value());
    EXPECT_EQ(other->localizedDescription(), "Tavrin");
    // An ASSERT, because the next lines dereference the pointer.
    ASSERT_NE(other->protocolConfiguration(), nullptr);
    EXPECT_EQ(other->protocolConfiguration()->serverAddress, "vpn.example");
    EXPECT_EQ(other->protocolConfiguration()->passwordReference, protocol->passwordReference);
    EXPECT_TRUE(other->protocolConfiguration()->useExtendedAuthentication);
    EXPECT_TRUE(other->isEnabled());
    EXPECT_TRUE(other->isOnDemandEnabled());
    // Compares whole rules, so the interface type that was left at its default is covered as well
    // as the action.
    EXPECT_EQ(other->onDemandRules(), manager->onDemandRules());

    // The start is refused at once: charon cannot be started here.
    const auto started = manager->connection()->startVPNTunnel({.username = "alice", .password = "secret"});
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().code(), code(SystemVPNErrorCode::startFailed));
    // The missing password gives configurationInvalid although charon could not start either, so
    // the credentials are checked before charon is tried.
    const auto missing = manager->connection()->startVPNTunnel({.username = "alice", .password = std::nullopt});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code(), code(SystemVPNErrorCode::configurationInvalid));

    EXPECT_FALSE(completed([&](auto done) { manager->removeFromPreferences(std::move(done)); }).has_value());
    // The second status is the removal's. Had either refused start posted a change such as
    // connecting, it would stand at index 1 instead.
    ASSERT_TRUE(statuses.waitForCount(2));
    EXPECT_EQ(statuses.values()[1], SystemVPNStatus::invalid);
}

}  // namespace
