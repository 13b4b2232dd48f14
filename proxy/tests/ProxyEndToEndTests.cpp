// The proxy end to end: this process is the client side, in a network namespace of its own
// (entered by its main before any thread starts, since the core is spawned from whatever thread
// delivers the backend's answer); the far end's namespace holds the page and the servers. The module runs on the real backend client over the fake
// backend, the real port search, document writer and core.
#include <netinet/in.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <fstream>

#include "ProxyFakes.h"
#include "helper/HelperCommunicator.h"
#include "platform/json/Json.h"
#include "testbed/ChildProcess.h"
#include "parlon/NetworkEngine.h"
#include "platform/process/SocketTable.h"
#include "sorvex/ProxyModule.h"
#include "tessary/NetworkErrorHandler.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/LogCapture.h"
#include "testbed/ProxyFarEnd.h"
#include "testbed/RunProgram.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/SignedInEngine.h"
#include "testbed/WaitFor.h"

namespace sorvex::test {
namespace {

using namespace std::chrono_literals;
using tessary::ProxyStatus;

using Far = testbed::ProxyFarEnd;

// The last character takes two bytes in UTF-8 (C3 A9). A reversal by bytes would turn them into A9
// C3, which is not valid UTF-8, so the page only loads when the password is turned round character
// by character.
constexpr const char* kPassword = "proxy-password-\xC3\xA9";

class RecordingObserver final : public ProxyStatusObserver {
public:
    void proxyStatusDidChange(ProxyStatus status) override { statuses.record(status); }
    testbed::Recorder<ProxyStatus> statuses;
};

// A table that cannot be read counts as an empty one, so the answer is then false, the same as for
// a port nobody uses.
bool listensHere(std::uint16_t port) { return !platform::socketsOnPort(port).value_or(std::vector<platform::PortSocket>{}).empty(); }

// The helper program, a child of the test over a private root, with the proxy back-end that
// records the desktop's proxy setting in a state file instead of changing a desktop.
class HelperProgram {
public:
    // Builds the root, writes the configuration, spawns the helper and waits for its socket, in
    // that order, since the helper is pointed at this root when it starts. A failed step records a
    // test failure and returns early; the destructor copes with whatever was left unset.
    HelperProgram() {
        std::filesystem::create_directories(TAVRIN_PROXY_TEST_ROOTS);
        std::string name = std::string(TAVRIN_PROXY_TEST_ROOTS) + "/rootXXXXXX";
        // mkdtemp writes the final name over the X's in place, so it needs a writable buffer. On
        // failure root_ stays empty and the destructor removes nothing.
        if (::mkdtemp(name.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp";
            return;
        }
        // mkdtemp creates the folder with mode 0700. The explicit chmod calls set exact modes
        // whatever the umask of the test run is.
        root_ = name;
        ::chmod(root_.c_str(), 0755);
        std::filesystem::create_directories(root_ / "etc/tavrin-helper");
        ::chmod((root_ / "etc").c_str(), 0755);
        ::chmod((root_ / "etc/tavrin-helper").c_str(), 0755);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the helper is spawned.
        std::ofstream(root_ / "etc/tavrin-helper/helper.conf") << "nft=/usr/sbin/nft\nip=/usr/sbin/ip\nproxy_backend=record\n";
        ::chmod((root_ / "etc/tavrin-helper/helper.conf").c_str(), 0644);
        auto child = testbed::ChildProcess::spawn({.arguments = {TAVRIN_HELPER_PROGRAM, "serve", "--root", root_.string()},
                                                   .environment = testbed::environmentWith({})});
        if (!child) {
            ADD_FAILURE() << child.error();
            return;
        }
        child_.emplace(std::move(*child));
        // Tests connect as soon as this object exists, so construction lasts until the socket
        // answers. A timeout is recorded as a failure but does not end the construction.
        EXPECT_TRUE(testbed::waitFor([this] { return accepts(); }, 20s)) << "the helper did not open its socket";
    }

    ~HelperProgram() {
        // The helper is stopped before its root is removed; still running, it could write into the
        // folder while it is being deleted. The removal reports through the error code, so it does
        // not throw a filesystem error out of the destructor.
        if (child_) child_->stop(5s);
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path socket() const { return root_ / "run/tavrin-helper/helper.sock"; }

    // The recorded proxy setting: {"enabled": …, "port": …}, null before any change.
    nlohmann::json proxySetting() const {
        // No file gives null, and text that does not parse, such as a half-written file, gives a
        // discarded value instead of an exception. Neither equals an expected object, so a caller
        // that compares and polls simply tries again.
        std::ifstream in(root_ / "run/tavrin-helper/private/proxy.json");
        if (!in) return nullptr;
        std::stringstream text;
        text << in.rdbuf();
        return nlohmann::json::parse(text.str(), nullptr, false);
    }

private:
    // Makes a real connection because the socket file alone proves little: it appears at bind,
    // while connections are refused until listen. Each try uses a fresh descriptor.
    bool accepts() const {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed above, so copying at most one byte less than the array leaves a
        // terminating null.
        std::strncpy(address.sun_path, socket().c_str(), sizeof address.sun_path - 1);
        const bool connected = ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(descriptor);
        return connected;
    }

    std::filesystem::path root_;
    std::optional<testbed::ChildProcess> child_;
};

// The helper client, and a record of what the module asked of it.
class RecordingProxyControl final : public helper::ProxyControl {
public:
    // Sits between the module and the real client: each call is noted first and then passed on, so
    // the record already holds it when the helper acts.
    explicit RecordingProxyControl(std::shared_ptr<helper::ProxyControl> next) : next_(std::move(next)) {}
    void disableSystemProxy() override {
        calls.record("disable");
        next_->disableSystemProxy();
    }
    void enableSystemProxy(std::uint16_t port) override {
        calls.record("enable " + std::to_string(port));
        next_->enableSystemProxy(port);
    }
    bool everEnabled() const {
        for (const auto& call : calls.values()) {
            // Matches "enable" with whatever port follows; "disable" does not begin with it.
            if (call.starts_with("enable")) return true;
        }
        return false;
    }

    testbed::Recorder<std::string> calls;

private:
    std::shared_ptr<helper::ProxyControl> next_;
};

// Both are set by FarEndEnvironment before the first test and shared by the tests of this program.
// The helper's recorded setting therefore carries over from one test to the next.
Far* farEnd = nullptr;
HelperProgram* helperProgram = nullptr;

class FarEndEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        auto made = Far::create(kPassword, testbed::sharedSessionAuthority());
        // A fatal failure in an environment's SetUp keeps GoogleTest from running the tests, so
        // they may use farEnd and helperProgram without a null check.
        ASSERT_TRUE(made.has_value()) << made.error();
        farEnd = made->release();
        helperProgram = new HelperProgram();
    }
    void TearDown() override {
        delete helperProgram;
        helperProgram = nullptr;
        delete farEnd;
        farEnd = nullptr;
    }
};

struct Row {
    const char* name;
    bool tls;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the bytes of the struct.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The module on the real backend client, signed in on the fake backend.
class ProxyEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        // Everything is wired before a test calls start: the engine must be signed in to ask for a
        // server, and a control or observer added later would miss the first calls.
        auto engine = testbed::signedInEngine(backend_);
        ASSERT_TRUE(engine.has_value()) << engine.error();
        engine_ = *engine;
        module_ = ProxyModule::create({.serverAccessor = engine_, .networkErrorHandler = tessary::NetworkErrorHandler::create()});
        // The client is pointed at the socket of the helper that already serves under the private
        // root; the other options stay empty.
        communicator_ = helper::HelperCommunicator::create(
            "com.tavrin.macos.helper",
            {.socketPath = helperProgram->socket(), .helperCopy = std::nullopt, .root = std::nullopt, .createElevator = nullptr});
        control_ = std::make_shared<RecordingProxyControl>(communicator_);
        module_->setProxyControl(control_);
        module_->addObserver(observer_);
    }

    void TearDown() override {
        // TearDown also runs when SetUp stopped at its assertion, and then there is no module yet.
        if (module_) {
            testbed::Recorder<bool> done;
            module_->disconnect([&] { done.record(true); });
            // The completion writes to a local recorder, so it is waited for before that recorder
            // goes out of scope.
            EXPECT_TRUE(done.waitForCount(1));
            module_->invalidate();
        }
    }

    void answerWith(bool tls, const std::string& cipher) {
        // The backend sends the password reversed by characters, "é" one of them.
        const std::string reversed = "\xC3\xA9-drowssap-yxorp";
        backend_.setAnswer("POST", "/api/server/xi/", Far::serverAnswer(reversed, tls, cipher));
    }

    bool sees(std::vector<ProxyStatus> expected) {
        // Waits for the number of statuses and then compares the whole history since SetUp, so an
        // extra or misplaced status fails too. With {enabling, stopped} expected, a history of
        // enabling, running is refused at the second entry.
        if (!observer_->statuses.waitForCount(expected.size(), 20s)) return false;
        return observer_->statuses.values() == expected;
    }

    // The page through the local SOCKS port, with local or remote name resolution.
    std::string fetch(std::uint16_t port, bool remoteNames) {
        // With socks5 curl resolves names itself; with socks5h it hands the name to the proxy, and
        // the far end resolves it.
        const auto proxy = std::string(remoteNames ? "socks5h" : "socks5") + "://127.0.0.1:" + std::to_string(port);
        // "localhost" only names the page at the far end.
        const auto url = "http://" + std::string(remoteNames ? "localhost" : Far::kServerAddress) + ":" +
                         std::to_string(Far::kPagePort) + "/index.html";
        // The 15-second limit keeps a dead tunnel from hanging the test. An error comes back as
        // text, which differs from the page and so shows up in the failed comparison.
        const auto result = testbed::runProgram({"/usr/bin/curl", "-sS", "-m", "15", "--proxy", proxy, url});
        if (!result) return "curl: " + result.error();
        return result->output;
    }

    std::filesystem::path document() const { return log_.home().dataHome() / "tavrin" / "shadowsocks.json"; }

    // Members are destroyed in reverse order: the module goes first, then the client and engine it
    // uses, then the backend, and the captured log last. The issuer takes the backend, so it has
    // to come after it.
    testbed::LogCapture log_;
    testbed::FakeBackend backend_{testbed::sharedSessionAuthority()};
    testbed::FakeTokenIssuer issuer_{backend_};
    std::shared_ptr<parlon::NetworkEngine> engine_;
    std::shared_ptr<helper::HelperCommunicator> communicator_;
    std::shared_ptr<RecordingProxyControl> control_;
    std::shared_ptr<RecordingObserver> observer_ = std::make_shared<RecordingObserver>();
    std::shared_ptr<ProxyModule> module_;
};

// Only tests of this class run once per row; those on the base fixture run once.
class ProxyEndToEndRowTest : public ProxyEndToEndTest, public testing::WithParamInterface<Row> {};

TEST_P(ProxyEndToEndRowTest, StartsFetchesThePageAndStops) {
    answerWith(GetParam().tls, "chacha20-ietf-poly1305");
    module_->start(ProxyProtocol::shadowsocks, "nl-ams");
    ASSERT_TRUE(sees({ProxyStatus::enabling, ProxyStatus::running}));
    // The document holds the password, so just its owner may read or write it. The mask 07777
    // keeps the permission and special bits and drops the file type.
    struct stat status {};
    ASSERT_EQ(::stat(document().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600);
    // A start first switches the old setting off, and switches it on once the port is known.
    EXPECT_EQ(control_->calls.values(), (std::vector<std::string>{"disable", "enable 1080"}));
    EXPECT_TRUE(testbed::waitFor([] { return helperProgram->proxySetting() == nlohmann::json{{"enabled", true}, {"port", 1080}}; }))
        << helperProgram->proxySetting().dump();

    EXPECT_EQ(fetch(1080, false), Far::kPage);
    EXPECT_EQ(fetch(1080, true), Far::kPage);

    // The status is read inside the completion, which shows that the module is already stopped
    // when the caller is told, not merely some time later.
    testbed::Recorder<ProxyStatus> atCompletion;
    module_->disconnect([&] { atCompletion.record(module_->status()); });
    ASSERT_TRUE(atCompletion.waitForCount(1, 10s));
    EXPECT_EQ(atCompletion.values().front(), ProxyStatus::stopped);
    EXPECT_EQ(observer_->statuses.values(), (std::vector{ProxyStatus::enabling, ProxyStatus::running,
                                                         ProxyStatus::disabling, ProxyStatus::stopped}));
    EXPECT_TRUE(testbed::waitFor([] { return !listensHere(1080); })) << "the port stays taken";
    EXPECT_FALSE(std::filesystem::exists(document()));
    EXPECT_EQ(control_->calls.values().back(), "disable");
    // The default of true means that a setting without "enabled" does not pass for switched off.
    EXPECT_TRUE(testbed::waitFor([] { return helperProgram->proxySetting().value("enabled", true) == false; }))
        << helperProgram->proxySetting().dump();
    EXPECT_TRUE(log_.lines(":" + std::to_string(Far::kPagePort)).empty()) << "the log records no visited address";
    // This is part of the reversed form in which the password arrives from the backend.
    EXPECT_TRUE(log_.lines("drowssap").empty());
}

// The generator makes the tests end in /Plain and /TLS instead of /0 and /1. GoogleTest allows
// only letters, digits and underscores in these names.
INSTANTIATE_TEST_SUITE_P(Rows, ProxyEndToEndRowTest, testing::Values(Row{"Plain", false}, Row{"TLS", true}),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST_F(ProxyEndToEndTest, ARefusedCipherEndsStoppedWithoutACoreOrTheProxySetting) {
    answerWith(false, "aes-256-cfb");
    module_->start(ProxyProtocol::shadowsocks, "nl-ams");
    // No running in between: the refusal comes before the module confirms the start.
    ASSERT_TRUE(sees({ProxyStatus::enabling, ProxyStatus::stopped}));
    EXPECT_FALSE(control_->everEnabled());
    // The switch-off is a one-way call: the helper writes the setting when it comes to it.
    EXPECT_TRUE(testbed::waitFor([] {
        const auto setting = helperProgram->proxySetting();
        // The reading is null until the helper has written its file, and value() throws on
        // anything but an object, so the type is checked first.
        return setting.is_object() && setting.value("enabled", true) == false;
    })) << helperProgram->proxySetting().dump();
    EXPECT_FALSE(listensHere(1080));
    EXPECT_FALSE(log_.lines("unknown cipher method").empty());
    EXPECT_FALSE(std::filesystem::exists(document()));
}

TEST_F(ProxyEndToEndTest, AForeignListenerMovesTheProxyToTheNextPort) {
    // Linux gives a new socket the filesystem uid of the thread that creates it, so the listener
    // looks like another user's. The uid is put back at once, as it also governs this thread's
    // file access.
    const uid_t previous = ::setfsuid(65534);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ::setfsuid(previous);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(1080);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The network namespace is this process's own, so 1080 is not taken by a program of the
    // machine running the test.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    answerWith(false, "chacha20-ietf-poly1305");
    module_->start(ProxyProtocol::shadowsocks, "nl-ams");
    ASSERT_TRUE(sees({ProxyStatus::enabling, ProxyStatus::running}));
    // With 1080 taken, the search goes on 100 ports further, to 1180, and the desktop setting has
    // to follow the port actually used.
    EXPECT_EQ(control_->calls.values().back(), "enable 1180");
    EXPECT_TRUE(testbed::waitFor([] { return helperProgram->proxySetting() == nlohmann::json{{"enabled", true}, {"port", 1180}}; }));
    EXPECT_EQ(fetch(1180, false), Far::kPage);
    ::close(listener);
}

}  // namespace
}  // namespace sorvex::test

// Enters a network namespace of its own before any thread starts, so that every thread, the
// core's among them, shares it; loopback up.
int main(int argc, char** argv) {
    // Without the namespace the tests would bind ports and route on the real machine, so a failure
    // ends the program before GoogleTest starts.
    if (const auto entered = testbed::ProxyFarEnd::enterOwnNetworkNamespace(); !entered) {
        std::fprintf(stderr, "%s\n", entered.error().c_str());
        return 1;
    }
    // The core checks the far end's certificate against the test authority's root.
    ::setenv("SSL_CERT_FILE", testbed::sharedSessionAuthority().root().pemPath.c_str(), 1);
    ::testing::InitGoogleMock(&argc, argv);
    // Set after the command line was parsed, so it wins over a value given there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::AddGlobalTestEnvironment(new sorvex::test::FarEndEnvironment);
    return RUN_ALL_TESTS();
}
