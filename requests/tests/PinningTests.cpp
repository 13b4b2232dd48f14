#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "codrel/DefaultDispatcher.h"
#include "codrel/SessionDelegateWrapper.h"
#include "codrel/SessionFactory.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/urlsession/URLError.h"
#include "testbed/HttpTestServer.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"
#include "testbed/TlsTestServer.h"
#include "testbed/WaitFor.h"

namespace codrel {
namespace {

using test::TestRoute;
using Dispatcher = DefaultDispatcher<TestRoute>;

// One throw-away authority for the process; the shared session trusts its root, as a
// deployment's sessions trust the system's.
class AuthorityEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        authority = std::make_unique<testbed::TestCertificateAuthority>();
        platform::URLSession::setSharedConfigurationForTesting(configuration());
    }
    void TearDown() override { authority.reset(); }

    static platform::URLSessionConfiguration configuration() {
        auto configuration = platform::URLSessionConfiguration::defaultConfiguration();
        configuration.setTrustAnchorFile(authority->root().pemPath.string());
        return configuration;
    }

    static inline std::unique_ptr<testbed::TestCertificateAuthority> authority;
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new AuthorityEnvironment);

const testbed::TestCertificateAuthority& authority() { return *AuthorityEnvironment::authority; }

enum class Shipped { none, leaf, intermediate, root };

// The certificates a bundle ships, as the main bundle's resources for one test.
class ShippedBundle {
public:
    explicit ShippedBundle(Shipped shipped) {
        const auto write = [&](const testbed::TestCertificate& certificate) {
            test::writeFile(folder_.path() / "pinned.cer", certificate.der);
        };
        if (shipped == Shipped::leaf) write(authority().leaf());
        if (shipped == Shipped::intermediate) write(authority().intermediate());
        if (shipped == Shipped::root) write(authority().root());
        scope_.emplace(platform::Bundle::create({}, folder_.path()));
    }

private:
    testbed::TempDir folder_;
    std::optional<platform::ScopedMainBundle> scope_;
};

// An answer that ends its connection: the server then stops without waiting out a kept-alive
// connection.
testbed::TestResponse closing() {
    return testbed::TestResponse{.status = 200, .headers = {{"Connection", "close"}}};
}

// Sends one request through a dispatcher of the configuration: the status, or the error.
std::expected<int, platform::Error> send(const std::shared_ptr<NetworkConfigurable>& configuration,
                                         bool drainMainQueue = true) {
    auto result = std::make_shared<testbed::Recorder<std::expected<int, platform::Error>>>();
    Dispatcher::create(configuration)
        ->dispatch(TestRoute(), RawSuccessHandler([result](auto, HeaderFields) { result->record(200); }),
                   [result](platform::Error error) {
                       const auto* status = error.as<CodrelError>();
                       if (status && status->status()) {
                           result->record(rawValue(*status->status()));
                       } else {
                           result->record(std::unexpected(error));
                       }
                   });
    if (drainMainQueue) testbed::waitFor([&] { return result->count() > 0; }, std::chrono::seconds(20));
    // Without draining, waits without touching the main queue.
    if (!result->waitForCount(1, std::chrono::seconds(20))) {
        return std::unexpected(platform::Error("test", 0, "no answer"));
    }
    return result->values().front();
}

// A configuration of the backend's kind: the shared session, the host's pinning mode.
std::shared_ptr<NetworkConfigurable> backendConfiguration(const std::string& url, PinningMode mode) {
    return NetworkConfiguration::create(test::url(url), make(SessionFactory::shared), std::move(mode));
}

TEST(PinningTest, DecidesInsideTheHandshake) {
    enum class Chain { leafAndIntermediate, otherLeaf, unrelated };
    const struct {
        std::string name;
        PinningMode mode;
        std::string host;
        Chain chain;
        Shipped shipped;
        std::optional<std::int64_t> urlError;
        std::size_t requests;
    } cases[] = {
        {"pinned, intermediate shipped", PinningMode::certificates({"127.0.0.1"}), "127.0.0.1",
         Chain::leafAndIntermediate, Shipped::intermediate, std::nullopt, 1},
        {"pinned, nothing shipped", PinningMode::certificates({"127.0.0.1"}), "127.0.0.1",
         Chain::leafAndIntermediate, Shipped::none, platform::URLErrorCancelled, 0},
        {"pinned, leaf shipped", PinningMode::certificates({"127.0.0.1"}), "127.0.0.1",
         Chain::leafAndIntermediate, Shipped::leaf, std::nullopt, 1},
        {"pinned, root shipped", PinningMode::certificates({"127.0.0.1"}), "127.0.0.1",
         Chain::leafAndIntermediate, Shipped::root, std::nullopt, 1},
        {"pinned in other letter case", PinningMode::certificates({"LOCALHOST"}), "localhost",
         Chain::leafAndIntermediate, Shipped::none, platform::URLErrorCancelled, 0},
        {"none", PinningMode::none(), "127.0.0.1", Chain::leafAndIntermediate, Shipped::none, std::nullopt,
         1},
        {"none, a leaf for another name", PinningMode::none(), "127.0.0.1", Chain::otherLeaf, Shipped::none,
         platform::URLErrorCancelled, 0},
        {"unlisted host, chain of another authority", PinningMode::certificates({"other.test"}), "127.0.0.1",
         Chain::unrelated, Shipped::none, platform::URLErrorServerCertificateUntrusted, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto identity = row.chain == Chain::leafAndIntermediate ? authority().leafIdentity()
                              : row.chain == Chain::otherLeaf         ? authority().otherLeafIdentity()
                                                                      : authority().unrelatedIdentity();
        // The server (and its threads) ends before the bundle's folder goes.
        ShippedBundle bundle(row.shipped);
        testbed::TlsTestServer server(identity);
        server.on("GET", "/", [](auto&) { return closing(); });
        const auto outcome = send(backendConfiguration(server.url("/", row.host), row.mode));
        if (row.urlError) {
            ASSERT_FALSE(outcome.has_value());
            EXPECT_TRUE(outcome.error().is(platform::kURLErrorDomain, *row.urlError))
                << outcome.error().description();
        } else {
            ASSERT_TRUE(outcome.has_value()) << outcome.error().description();
            EXPECT_EQ(*outcome, 200);
        }
        EXPECT_EQ(server.requestCount(), row.requests);
    }
}

// A connection accepted under one mode never carries a request of another.
TEST(PinningTest, NoConnectionCrossesPinningModes) {
    ShippedBundle bundle(Shipped::none);
    testbed::TlsTestServer server(authority());
    server.on("GET", "/", [](auto&) { return testbed::TestResponse{.status = 200}; });
    ASSERT_EQ(send(backendConfiguration(server.url(), PinningMode::none())), 200);
    const auto pinned = send(backendConfiguration(server.url(), PinningMode::certificates({"127.0.0.1"})));
    ASSERT_FALSE(pinned.has_value());
    EXPECT_TRUE(pinned.error().is(platform::kURLErrorDomain, platform::URLErrorCancelled));
    EXPECT_EQ(server.requestCount(), 1u);
}

// A pinned host given as a plain-HTTP address: no request leaves, so neither a token nor a
// password travels in the clear.
TEST(PinningTest, APinnedHostIsNeverReachedOverPlainHttp) {
    ShippedBundle bundle(Shipped::root);
    testbed::HttpTestServer server;
    server.on("GET", "/", [](auto&) { return closing(); });
    const auto refused = send(backendConfiguration(server.url(), PinningMode::certificates({"127.0.0.1"})));
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().is(platform::kURLErrorDomain,
                                   platform::URLErrorAppTransportSecurityRequiresSecureConnection))
        << refused.error().description();
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(send(backendConfiguration(server.url(), PinningMode::none())), 200);
}

// The shipped certificates change while a connection made under the old ones is still open:
// the next request makes a new connection and is checked against the new ones.
TEST(PinningTest, AChangeOfShippedCertificatesReachesKeptConnections) {
    ShippedBundle rootShipped(Shipped::root);
    testbed::TlsTestServer server(authority());
    server.on("GET", "/", [](auto&) { return testbed::TestResponse{.status = 200}; });
    const auto configuration = backendConfiguration(server.url(), PinningMode::certificates({"127.0.0.1"}));
    ASSERT_EQ(send(configuration), 200);
    {
        ShippedBundle nothingShipped(Shipped::none);
        const auto refused = send(configuration);
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().is(platform::kURLErrorDomain, platform::URLErrorCancelled))
            << refused.error().description();
    }
    EXPECT_EQ(server.requestCount(), 1u);
    // Back under the first set, the request goes through.
    EXPECT_EQ(send(configuration), 200);
}

// A session whose delegate is a wrapper: both the request's mode and the wrapper's must accept.
class WrapperProvider : public SessionProvider {
public:
    explicit WrapperProvider(PinningMode wrapperMode)
        : wrapper_(SessionDelegateWrapper::create(std::move(wrapperMode))),
          session_(platform::URLSession::create(AuthorityEnvironment::configuration(), wrapper_,
                                                platform::DispatchQueue::main())) {}
    std::shared_ptr<platform::URLSession> session() override { return session_; }
    std::shared_ptr<SessionDelegateWrapper> delegateWrapper() const override { return wrapper_; }

private:
    std::shared_ptr<SessionDelegateWrapper> wrapper_;
    std::shared_ptr<platform::URLSession> session_;
};

TEST(PinningTest, AWrappersModeMustAcceptToo) {
    ShippedBundle bundle(Shipped::none);
    testbed::TlsTestServer server(authority());
    server.on("GET", "/", [](auto&) { return closing(); });
    const auto refused = send(NetworkConfiguration::create(
        test::url(server.url()), std::make_shared<WrapperProvider>(PinningMode::certificates({"127.0.0.1"})),
        PinningMode::none()));
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().is(platform::kURLErrorDomain, platform::URLErrorCancelled));
    EXPECT_EQ(server.requestCount(), 0u);
}

// The main thread blocks while it waits for a request of a session whose delegate queue is the
// main queue: the trust decision must not need that queue.
TEST(PinningTest, NoDecisionWaitsForTheMainQueue) {
    testbed::TlsTestServer server(authority());
    server.on("GET", "/", [](auto&) { return closing(); });
    const auto outcome =
        send(NetworkConfiguration::create(test::url(server.url()),
                                          std::make_shared<WrapperProvider>(PinningMode::none()),
                                          PinningMode::none()),
             /*drainMainQueue=*/false);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().description();
    EXPECT_EQ(*outcome, 200);
    platform::MainLoop::drain();
}

}  // namespace
}  // namespace codrel
