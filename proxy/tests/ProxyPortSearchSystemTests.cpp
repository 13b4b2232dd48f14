/*
 * Runs the local port search against sockets and core processes inside a network namespace made
 * for the case. The fixture opens listeners or starts cores there and runs the search in the same
 * namespace, so both see the same ports. The position in the port list lives in an iterator that
 * outlasts a single search. A port held by something else is passed over, while a leftover core of
 * our own is terminated, which is decided by executable, document and user.
 */
#include <netinet/in.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "platform/json/Json.h"
#include "platform/process/ProcessHandle.h"
#include "platform/process/SocketTable.h"
#include "sorvex/ProxyPortSearch.h"
#include "sorvex/ShadowsocksConfigurator.h"
#include "testbed/ChildProcess.h"
#include "testbed/LogCapture.h"
#include "testbed/NetworkNamespace.h"
#include "testbed/StagingFolder.h"
#include "testbed/WaitFor.h"

namespace sorvex::test {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kCore = TAVRIN_V2RAY_PATH;

// A namespace of its own per case, so that the fixed ports are free, with loopback up.
class ProxyPortSearchTest : public testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so the cases may dereference
    // namespace_ without checking it.
    void SetUp() override {
        auto created = testbed::NetworkNamespace::create("tvr-pps-");
        ASSERT_TRUE(created.has_value()) << created.error();
        namespace_ = std::move(*created);
        ASSERT_TRUE(namespace_->ip({"link", "set", "lo", "up"}).has_value());
    }

    // Builds a new search on each call but hands it the fixture's iterator, so the position
    // reached carries over to the next call. The star unwraps the result of running inside the
    // namespace; the optional that remains is the search's own answer, empty when no port is
    // usable.
    std::optional<std::uint16_t> search(std::optional<OwnCore> core = std::nullopt) {
        const ProxyPortSearch search(iterator_, [core] { return core; });
        return *namespace_->runInside([&] { return search.findUsablePort(); });
    }

    // A TCP listener inside the namespace, made as file-system user `uid`.
    int listenInside(std::uint16_t port, uid_t uid) {
        return *namespace_->runInside([&] {
            // Linux gives a socket the file-system user of the thread that creates it, so the
            // switch has to surround socket(). Bind and listen then run as the test's own user
            // again.
            const uid_t previous = ::setfsuid(uid);
            const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
            ::setfsuid(previous);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const int one = 1;
            ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(descriptor, 1) != 0) {
                ADD_FAILURE() << "cannot listen on " << port;
            }
            return descriptor;
        });
    }

    // A document listening on `port`, readable by every user.
    std::filesystem::path document(const std::string& name, std::uint16_t port) {
        ProxyConfiguration configuration;
        configuration.host = "10.99.0.1";
        configuration.port = 8388;
        configuration.password = "password";
        configuration.localport = port;
        const auto path = folder_.path() / name;
        std::ofstream(path) << *platform::json::encodeString(ShadowsocksConfigurator::document(configuration));
        std::filesystem::permissions(path, std::filesystem::perms(0644));
        return path;
    }

    // A core inside the namespace, a child of the test, listening once this returns.
    testbed::ChildProcess startCore(const std::filesystem::path& document, std::uint16_t port,
                                    std::vector<std::string> asUser = {}) {
        // Both ip netns exec and setpriv replace themselves with the command they are given, so
        // the child's pid ends up being the core's pid, which the cases compare and open.
        std::vector<std::string> arguments{"ip", "netns", "exec", namespace_->name()};
        arguments.insert(arguments.end(), asUser.begin(), asUser.end());
        arguments.insert(arguments.end(), {kCore.string(), "-config", document.string()});
        auto child = testbed::ChildProcess::spawn({.arguments = arguments, .environment = {}});
        EXPECT_TRUE(child.has_value());
        EXPECT_TRUE(testbed::waitFor([&] {
            // A failed lookup counts as zero sockets at both levels, so it leads to another try
            // until the wait gives up.
            return namespace_->runInside([&] { return platform::socketsOnPort(port).value_or(std::vector<platform::PortSocket>{}).size(); })
                       .value_or(0) > 0;
        })) << "the core never listened on " << port;
        return std::move(*child);
    }

    testbed::LogCapture log_;
    // The core of another user reads its document here, however private the temporary folder is.
    testbed::StagingFolder folder_;
    std::unique_ptr<testbed::NetworkNamespace> namespace_;
    std::shared_ptr<ProxyPortIterator> iterator_ = std::make_shared<ProxyPortIterator>();
};

TEST_F(ProxyPortSearchTest, NothingListeningGivesTheFirstPort) {
    EXPECT_EQ(search(), 1080);
    EXPECT_EQ(iterator_->currentIndex(), 0u);
}

TEST_F(ProxyPortSearchTest, AListenerOfAnotherUserMovesTheSearchOnAndTheNextOneStartsThere) {
    const int listener = listenInside(1080, 65534);
    EXPECT_EQ(search(), 1180);
    EXPECT_EQ(iterator_->currentIndex(), 1u);
    EXPECT_EQ(search(), 1180);
    EXPECT_EQ(iterator_->currentIndex(), 1u);
    EXPECT_FALSE(log_.lines("[ProxyPortMonitor]: tcp 127.0.0.1:1080 uid 65534").empty());
    ::close(listener);
}

TEST_F(ProxyPortSearchTest, AllPortsTakenGivesNoneAndTheIndexComesBack) {
    std::vector<int> listeners;
    for (const auto port : ProxyPortIterator::usableLocalPorts) listeners.push_back(listenInside(port, 0));
    iterator_->advance();
    iterator_->advance();
    // Starting from index 2, the search has to wrap round to try the ports before it, and after a
    // full round without success it stands at 2 again.
    EXPECT_EQ(search(), std::nullopt);
    EXPECT_EQ(iterator_->currentIndex(), 2u);
    for (const int listener : listeners) ::close(listener);
}

TEST_F(ProxyPortSearchTest, AStaleCoreOfOursIsTerminated) {
    const auto ours = document("shadowsocks.json", 1080);
    auto core = startCore(ours, 1080);
    const auto lookup = *namespace_->runInside([] { return lookUpPort(1080); });
    EXPECT_TRUE(lookup.isCoreHolding);
    EXPECT_EQ(lookup.processIdentifier, core.pid());
    const auto port = search(OwnCore{.executable = kCore, .document = ours});
    // Either answer is accepted: 1080 if the port was free again when it was tried, 1180 if the
    // search had moved on. An empty result prints as 0.
    EXPECT_TRUE(port == 1080 || port == 1180) << port.value_or(0);
    EXPECT_TRUE(testbed::waitFor([&] { return core.hasExited(); })) << "the stale core was not terminated";
}

TEST_F(ProxyPortSearchTest, ACoreOnAnotherDocumentOrOfAnotherUserIsLeftAlone) {
    const auto ours = document("shadowsocks.json", 1080);
    // Each case differs from our own core in one respect: the first runs the same executable on
    // other.json, the second runs it on our document but as user 65534.
    const struct {
        const char* name;
        std::filesystem::path document;
        std::vector<std::string> asUser;
    } cases[] = {
        {"another document", document("other.json", 1080), {}},
        {"another user", ours, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}},
    };
    for (const auto& c : cases) {
        auto core = startCore(c.document, 1080, c.asUser);
        const auto process = platform::ProcessHandle::open(core.pid());
        ASSERT_TRUE(process.has_value()) << c.name;
        EXPECT_FALSE(isApplicationProcess(*process, OwnCore{.executable = kCore, .document = ours})) << c.name;
        EXPECT_EQ(search(OwnCore{.executable = kCore, .document = ours}), 1180) << c.name;
        EXPECT_FALSE(core.hasExited()) << c.name;
        EXPECT_TRUE(core.stop()) << c.name;
        // The search has left the index at 1. Without a fresh iterator the next search would start
        // at 1180 and pass without looking at the core on 1080.
        iterator_ = std::make_shared<ProxyPortIterator>();
    }
}

TEST_F(ProxyPortSearchTest, OurOwnCoreIsRecognisedByPathUserAndArguments) {
    const auto ours = document("shadowsocks.json", 1080);
    auto core = startCore(ours, 1080);
    const auto process = platform::ProcessHandle::open(core.pid());
    ASSERT_TRUE(process.has_value());
    EXPECT_TRUE(isApplicationProcess(*process, OwnCore{.executable = kCore, .document = ours}));
    // Process and document are the same as above, so the differing executable path alone has to
    // turn the answer to false.
    EXPECT_FALSE(isApplicationProcess(*process, OwnCore{.executable = "/bin/sleep", .document = ours}));
    EXPECT_TRUE(core.stop());
}

}  // namespace
}  // namespace sorvex::test
