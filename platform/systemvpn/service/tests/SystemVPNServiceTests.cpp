/*
 * Drives a SystemVPNService inside the test process, with a recording peer in place of a client
 * connection and a charon program that does not exist. A request goes through call(), which runs
 * the service's handler on the service's own queue and then looks among the recorded messages for
 * the reply with the same id. Pushed callbacks land in the same recording, so a test can also read
 * which statuses were announced. One test tells accepted fields from refused ones by the error
 * code; the other follows a stored configuration from saving to removal.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/json/Json.h"
#include "platform/systemvpn/SystemVPNError.h"
#include "platform/systemvpn/service/SystemVPNService.h"
#include "testbed/TempDir.h"

namespace {

using platform::SystemVPNErrorCode;
using platform::systemvpn::StoredConfiguration;
using platform::systemvpn::TunnelCredentials;
namespace selectors = platform::systemvpn::selectors;

// An admitted peer of the given uid that keeps what the service sends it.
class RecordingPeer : public platform::XPCPeerConnection {
public:
    explicit RecordingPeer(uid_t uid) : peer_{.pid = 1, .uid = uid, .gid = uid} {}
    const platform::PeerCredentials& peer() const override { return peer_; }
    // Replies and pushed callbacks are both kept, in the order they were sent. The lock covers a
    // send from the service's queue while the test thread reads.
    bool send(const platform::XPCMessage& message) override {
        std::lock_guard lock(mutex_);
        sent_.push_back(message);
        return true;
    }
    void close() override {}
    // Returns a copy made under the lock, so a loop over it is not disturbed by a message that
    // arrives meanwhile.
    std::vector<platform::XPCMessage> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    platform::PeerCredentials peer_;
    mutable std::mutex mutex_;
    std::vector<platform::XPCMessage> sent_;
};

class SystemVPNServiceTest : public testing::Test {
protected:
    // Declared before the service because members are initialised in declaration order and the
    // service's folders lie inside this one. It is also destroyed after the service for the same
    // reason.
    testbed::TempDir folder;
    // The charon program does not exist: a request that got past validation fails to start it.
    std::shared_ptr<platform::systemvpn::SystemVPNService> service = platform::systemvpn::SystemVPNService::create(
        {.charonProgram = "/nonexistent/charon-systemd",
         .trustAnchors = "/nonexistent/anchors.pem",
         .ipsec = platform::systemvpn::IPsecBackend::userspace,
         .charonFolder = folder.path() / "charon",
         .storeFolder = folder.path() / "store",
         .unshareProgram = std::nullopt,
         .ipProgram = std::nullopt},
        {});
    std::shared_ptr<RecordingPeer> peer = std::make_shared<RecordingPeer>(1000);
    // Ids keep growing when a test swaps the peer, so a reply cannot be taken for the answer to an
    // earlier call.
    std::uint64_t nextId = 1;

    // The destructor body runs before any member is destroyed, so the service shuts down while its
    // folders and the peer still exist.
    ~SystemVPNServiceTest() override { service->shutdown(); }

    // The reply's value, or its error.
    std::expected<nlohmann::json, platform::Error> call(std::string_view selector, nlohmann::ordered_json arguments) {
        const auto id = nextId++;
        // The block borrows id, selector and arguments by reference, which relies on sync
        // returning after the block has run. The reply must be recorded by then too: the messages
        // are read once, without waiting.
        service->queue()->sync([&] {
            service->handle(peer, platform::XPCMessage::call(id, std::string(selector), std::move(arguments)));
        });
        const auto sent = peer->sent();
        for (const auto& message : sent) {
            if (message.kind == platform::XPCMessage::Kind::reply && message.id == id) {
                return platform::systemvpn::replyValue(nlohmann::json(message.value));
            }
        }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded here and an error is handed back to the caller.
        ADD_FAILURE() << "no reply";
        return std::unexpected(platform::Error("test", 0, "no reply"));
    }
};

// Builds an enabled configuration that uses extended authentication, with only the server and the
// remote identifier open to the caller. Passing nullopt as the remote leaves that identifier
// unset, as the IPv6 case does.
StoredConfiguration enabled(std::string server, std::optional<std::string> remote = "vpn.example") {
    platform::IKEv2Protocol protocol;
    protocol.serverAddress = std::move(server);
    protocol.remoteIdentifier = std::move(remote);
    protocol.localIdentifier = "alice";
    protocol.useExtendedAuthentication = true;
    return {.localizedDescription = std::nullopt, .protocol = protocol, .isEnabled = true, .isOnDemandEnabled = false, .onDemandRules = {}};
}

nlohmann::ordered_json credentials(std::string username, std::string password) {
    return nlohmann::ordered_json::array({platform::json::toJSON(TunnelCredentials{std::move(username), std::move(password)})});
}

std::int64_t serviceErrorCode(SystemVPNErrorCode value) { return static_cast<std::int64_t>(value); }

// A start needs a stored configuration, so a valid one is saved before the loop. Each case then
// saves its own configuration and starts with its own credentials; the two error codes show
// whether validation refused it or the start got as far as the absent program.
TEST_F(SystemVPNServiceTest, RefusedFieldsNeverReachCharon) {
    ASSERT_TRUE(call(selectors::savePreferences, {platform::json::toJSON(enabled("10.1.0.1"))}));
    const std::string longest(253, 'a');
    // The lengths sit on both sides of each limit: 253 characters pass and 254 fail for a server
    // name, 255 bytes pass and 256 fail for a user name or password. The literal with \x01 is
    // split because a hex escape would otherwise take the following c and e as digits.
    const struct {
        const char* name;
        StoredConfiguration configuration;
        nlohmann::ordered_json start;
        SystemVPNErrorCode code;
    } cases[] = {
        // The controls: valid fields get as far as starting charon, which is missing here.
        {"valid", enabled("10.1.0.1"), credentials("alice", "secret"), SystemVPNErrorCode::startFailed},
        {"a name of 253 characters", enabled(longest, longest), credentials("alice", "secret"), SystemVPNErrorCode::startFailed},
        {"an IPv6 server", enabled("fd00::1", std::nullopt), credentials(std::string(255, 'u'), std::string(255, 'p')),
         SystemVPNErrorCode::startFailed},
        {"a newline in the server address", enabled("10.1.0.1\n  updown = /tmp/x"), credentials("alice", "secret"),
         SystemVPNErrorCode::configurationInvalid},
        {"a name of 254 characters", enabled(longest + "a"), credentials("alice", "secret"), SystemVPNErrorCode::configurationInvalid},
        {"an empty server address", enabled(""), credentials("alice", "secret"), SystemVPNErrorCode::configurationInvalid},
        {"a space in the remote identifier", enabled("10.1.0.1", "vpn example"), credentials("alice", "secret"),
         SystemVPNErrorCode::configurationInvalid},
        {"a control character in the user name", enabled("10.1.0.1"), credentials("ali\x01" "ce", "secret"),
         SystemVPNErrorCode::configurationInvalid},
        {"a user name of 256 bytes", enabled("10.1.0.1"), credentials(std::string(256, 'u'), "secret"),
         SystemVPNErrorCode::configurationInvalid},
        {"an empty user name", enabled("10.1.0.1"), credentials("", "secret"), SystemVPNErrorCode::configurationInvalid},
        {"a password of 256 bytes", enabled("10.1.0.1"), credentials("alice", std::string(256, 'p')),
         SystemVPNErrorCode::configurationInvalid},
        {"an empty password", enabled("10.1.0.1"), credentials("alice", ""), SystemVPNErrorCode::configurationInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused configuration is not stored: the valid one saved above stays, and the start
        // then fails only on its own fields.
        const auto saved = call(selectors::savePreferences, {platform::json::toJSON(c.configuration)});
        const auto started = call(selectors::startTunnel, c.start);
        ASSERT_FALSE(started.has_value());
        // If the save was refused, its error is the one to compare; otherwise the start's is. For
        // the newline case the save gives configurationInvalid, while for the empty password the
        // save succeeds and the start gives it.
        EXPECT_EQ(saved.has_value() ? started.error().code() : saved.error().code(),
                  serviceErrorCode(c.code));
        EXPECT_EQ(started.error().domain(), platform::kSystemVPNErrorDomain);
    }
    // Checked once after the loop, so it covers the controls that reached the start as well as the
    // refused cases.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "charon" / "charon.vici"));
}

TEST_F(SystemVPNServiceTest, PreferencesAreStoredPerUidAndStatusFollowsThem) {
    EXPECT_EQ(call(selectors::status, nlohmann::ordered_json::array()), nlohmann::json(0));  // invalid
    EXPECT_EQ(call(selectors::loadPreferences, nlohmann::ordered_json::array()), nlohmann::json());

    auto configuration = enabled("vpn.example");
    configuration.isOnDemandEnabled = true;
    configuration.onDemandRules = {{.action = platform::OnDemandRule::Action::connect}};
    ASSERT_TRUE(call(selectors::savePreferences, {platform::json::toJSON(configuration)}));
    EXPECT_EQ(call(selectors::status, nlohmann::ordered_json::array()), nlohmann::json(1));  // disconnected
    const auto file = folder.path() / "store" / "1000.json";
    // perms::all is 0777, so all nine permission bits are compared: read and write for the owner
    // (0600), nothing for group or others.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto loaded = call(selectors::loadPreferences, nlohmann::ordered_json::array());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, nlohmann::json(platform::json::toJSON(configuration)));

    // Another uid sees nothing of it.
    const auto other = peer;
    // call() uses whatever peer is set, so swapping the member is enough to speak as another uid.
    // The first peer has to be put back, because its recording is read below.
    peer = std::make_shared<RecordingPeer>(1001);
    EXPECT_EQ(call(selectors::loadPreferences, nlohmann::ordered_json::array()), nlohmann::json());
    peer = other;

    // The first peer heard the change from invalid to disconnected, and back on removal.
    ASSERT_TRUE(call(selectors::removePreferences, nlohmann::ordered_json::array()));
    EXPECT_FALSE(std::filesystem::exists(file));
    std::vector<nlohmann::ordered_json> pushed;
    for (const auto& message : peer->sent()) {
        if (message.kind == platform::XPCMessage::Kind::callback) pushed.push_back(message.arguments);
    }
    // Each inner brace builds a one-element array, the argument list of one callback. The list
    // must match exactly, so a repeated push of an unchanged status would fail here too.
    EXPECT_EQ(pushed, (std::vector<nlohmann::ordered_json>{{1}, {0}}));

    // With the configuration removed there is nothing to start, which is reported as invalid. A
    // configuration that is stored but switched off gets its own code below.
    const auto disabled = call(selectors::startTunnel, credentials("alice", "secret"));
    ASSERT_FALSE(disabled);
    EXPECT_EQ(disabled.error().code(), serviceErrorCode(SystemVPNErrorCode::configurationInvalid));
    configuration.isEnabled = false;
    ASSERT_TRUE(call(selectors::savePreferences, {platform::json::toJSON(configuration)}));
    const auto off = call(selectors::startTunnel, credentials("alice", "secret"));
    ASSERT_FALSE(off);
    EXPECT_EQ(off.error().code(), serviceErrorCode(SystemVPNErrorCode::configurationDisabled));
}

}  // namespace
