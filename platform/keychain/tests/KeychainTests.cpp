/*
 * Runs a Keychain against session buses that are absent, silent or hang up, and checks that its
 * calls come back as errors instead of as an empty result. Each of these tests points
 * DBUS_SESSION_BUS_ADDRESS at its bus inside a ScopedHome, then builds the Keychain and hands it
 * to one shared helper that makes the calls. The fake buses are plain Unix sockets in the scoped
 * runtime directory, one of them served by its own thread. The remaining tests need no bus peer:
 * they cover refused attributes and the choice among duplicate items.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainErrorCode.h"
#include "platform/keychain/KeychainSchema.h"
#include "testbed/ScopedHome.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kKeychainDomain = kKeychainErrorDomain;

// Both keys must belong to the schema: an unknown one ends the process, as the death test below
// shows, and no bus error would be seen.
const KeychainAttributes kAttributes = {{"service", "tests"}, {"account", "token"}};

// Compares domain and number together, so an equal number from another error domain does not pass.
bool isKeychainError(const Error& error, KeychainErrorCode code) {
    return error.is(kKeychainDomain, static_cast<std::int64_t>(code));
}

// Every call against a keyring that cannot be reached fails; none reads as "no such item".
void expectEveryCallFails(Keychain& keychain, const std::function<void(const Error&)>& check) {
    // A failing ASSERT leaves only this helper, so the calling test still runs its own clean-up.
    // It also keeps error() from being read on a result that holds a value.
    auto found = keychain.search(kAttributes);
    ASSERT_FALSE(found.has_value());
    check(found.error());
    auto value = keychain.lookup(kAttributes);
    ASSERT_FALSE(value.has_value());
    check(value.error());
    auto made = keychain.createItem("tests/token", kAttributes, {1, 2, 3});
    ASSERT_FALSE(made.has_value());
    check(made.error());
    // The last three calls must fail too, but their errors are not passed to `check`; an expected
    // code is therefore asserted for the first three calls only.
    EXPECT_FALSE(keychain.setSecret("/org/freedesktop/secrets/collection/login/1", {1}).has_value());
    EXPECT_FALSE(keychain.deleteItem("/org/freedesktop/secrets/collection/login/1").has_value());
    EXPECT_FALSE(keychain.secret("/org/freedesktop/secrets/collection/login/1").has_value());
}

struct UnreachableCase {
    const char* name;
    // The session bus address to use, or null for none; "MISSING" is replaced by a socket path
    // that does not exist.
    const char* address;
    // Without a code, any error satisfies the row.
    std::optional<KeychainErrorCode> code;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name instead of its raw
// bytes.
void PrintTo(const UnreachableCase& row, std::ostream* out) { *out << row.name; }

class UnreachableBusTest : public ::testing::TestWithParam<UnreachableCase> {};

TEST_P(UnreachableBusTest, EveryCallIsAnError) {
    testbed::ScopedHome home;
    const auto& row = GetParam();
    if (row.address == nullptr) {
        home.env().unset("DBUS_SESSION_BUS_ADDRESS");
    } else if (std::string(row.address) == "MISSING") {
        // Nothing creates "no-bus", so the address is well formed but has no socket behind it.
        home.env().set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.runtimeDir() / "no-bus").string());
    } else {
        home.env().set("DBUS_SESSION_BUS_ADDRESS", row.address);
    }
    Keychain keychain(KeychainOptions{.callTimeout = 2s, .unlockPrompt = KeychainUnlockPrompt::never});
    expectEveryCallFails(keychain, [&](const Error& error) {
        if (row.code) {
            EXPECT_TRUE(isKeychainError(error, *row.code)) << error.domain() << " " << error.description();
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Keychain, UnreachableBusTest,
                         ::testing::Values(UnreachableCase{"Disabled", "disabled:", std::nullopt},
                                           UnreachableCase{"MissingSocket", "MISSING", std::nullopt},
                                           // No address and no $XDG_RUNTIME_DIR/bus: never autolaunched.
                                           UnreachableCase{"NoAddress", nullptr,
                                                           KeychainErrorCode::noSessionBus}),
                         [](const auto& info) { return std::string(info.param.name); });

// A listening Unix socket at `path`; -1 when it cannot be made.
int listenAt(const std::string& path) {
    // The caller owns the returned descriptor and has to close it.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // string::copy writes no terminator; the zeroed struct and the one byte held back from the
    // count supply it.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

// A peer that accepts the connection and then never says a word: the call ends with its own
// time-out instead of waiting on the bus library's.
TEST(KeychainTest, SilentBusEndsWithTimedOut) {
    testbed::ScopedHome home;
    const std::string path = (home.runtimeDir() / "silent").string();
    // Nobody calls accept: the kernel completes connections from the backlog, so a client connects
    // and then waits for an answer that never comes.
    const int listener = listenAt(path);
    ASSERT_GE(listener, 0);
    home.env().set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);

    // Calls that wait out their limit add up: six at 200 ms take about 1.2 s.
    Keychain keychain(KeychainOptions{.callTimeout = 200ms, .unlockPrompt = KeychainUnlockPrompt::never});
    expectEveryCallFails(keychain, [](const Error& error) {
        EXPECT_TRUE(isKeychainError(error, KeychainErrorCode::timedOut))
            << error.domain() << " " << error.description();
    });
    // The listener has to stay open until the calls are over; closed earlier, it would refuse
    // connections instead of staying silent.
    close(listener);
}

// A bus that lets the client authenticate, answers its "Hello" and hangs up, on every connection.
// GLib's shared bus connection would end the process on that; the keychain must answer with an
// error and leave the process running.
class HangingUpBus {
public:
    explicit HangingUpBus(const std::string& path) : listener_(listenAt(path)) {
        // Started in the body, when all members are already built, so the thread may use them at
        // once. Without a listener no thread exists, and the destructor skips the join.
        if (listening()) serving_ = std::thread([this] { serve(); });
    }
    ~HangingUpBus() {
        // Flag, join, close, in this order: closing first would leave the thread polling a
        // descriptor number that may already belong to something else.
        stopping_ = true;
        if (serving_.joinable()) serving_.join();
        if (listener_ >= 0) close(listener_);
    }
    bool listening() const { return listener_ >= 0; }
    int handshakes() const { return handshakes_; }

private:
    void serve() {
        while (!stopping_) {
            pollfd ready{.fd = listener_, .events = POLLIN, .revents = 0};
            // The 50 ms limit bounds how long an idle loop takes to notice `stopping_`.
            if (poll(&ready, 1, 50) <= 0) continue;
            const int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) continue;
            if (authenticate(peer)) {
                // Counted before the reply goes out, so the count is already up when the client
                // sees the answer or the hang-up.
                ++handshakes_;
                answerHello(peer);
            }
            close(peer);
        }
    }

    // Reads the client's "Hello" and answers it with a unique name, as a bus does.
    static void answerHello(int peer) {
        unsigned char call[16];
        std::size_t got = 0;
        // A stream may deliver the bytes in pieces: after a read of 10, the next one asks for the
        // remaining 6. Whatever follows the first 16 bytes stays unread.
        while (got < sizeof call) {
            pollfd ready{.fd = peer, .events = POLLIN, .revents = 0};
            if (poll(&ready, 1, 5000) <= 0) return;
            const ssize_t count = read(peer, call + got, sizeof call - got);
            if (count <= 0) return;
            got += static_cast<std::size_t>(count);
        }
        // The call's serial, bytes 8 to 11, is echoed so that the client can match the reply to
        // its call. The bytes are copied as they stand, without byte-order conversion.
        const unsigned char* serial = call + 8;
        const unsigned char reply[] = {
            'l', 2, 0, 1, 9, 0, 0, 0, 1, 0, 0, 0, 31, 0, 0, 0,
            5, 1, 'u', 0, serial[0], serial[1], serial[2], serial[3],
            6, 1, 's', 0, 4, 0, 0, 0, ':', '1', '.', '1', 0, 0, 0, 0,
            8, 1, 'g', 0, 1, 's', 0, 0,
            4, 0, 0, 0, ':', '1', '.', '1', 0};
        (void)!write(peer, reply, sizeof reply);
    }

    // Answers the client's side of the authentication until it says BEGIN.
    static bool authenticate(int peer) {
        // Kept across reads, because a line may arrive split or several may arrive together.
        std::string received;
        char buffer[512];
        for (;;) {
            pollfd ready{.fd = peer, .events = POLLIN, .revents = 0};
            if (poll(&ready, 1, 5000) <= 0) return false;
            const ssize_t count = read(peer, buffer, sizeof buffer);
            if (count <= 0) return false;
            received.append(buffer, static_cast<std::size_t>(count));
            for (std::size_t end; (end = received.find("\r\n")) != std::string::npos;) {
                std::string line = received.substr(0, end);
                received.erase(0, end + 2);
                // The D-Bus client sends a NUL byte ahead of its first command; left in place, it
                // would defeat the comparisons below.
                line.erase(0, line.find_first_not_of('\0'));
                std::string answer;
                if (line.starts_with("BEGIN")) return true;
                // The exact match comes first, then the form with an argument, then other AUTH
                // lines. A bare "AUTH EXTERNAL" is asked for data, and the client's DATA line then
                // gets OK; "AUTH EXTERNAL 31" gets OK at once.
                if (line == "AUTH EXTERNAL") {
                    answer = "DATA\r\n";
                } else if (line.starts_with("AUTH EXTERNAL ") || line.starts_with("DATA")) {
                    answer = "OK 0123456789abcdef0123456789abcdef\r\n";
                } else if (line.starts_with("AUTH")) {
                    answer = "REJECTED EXTERNAL\r\n";
                } else {
                    answer = "ERROR\r\n";
                }
                if (write(peer, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return false;
            }
        }
    }

    const int listener_;
    // Set by the thread that destroys the bus and read by the serving thread, hence atomic.
    std::atomic<bool> stopping_{false};
    std::atomic<int> handshakes_{0};
    std::thread serving_;
};

TEST(KeychainTest, BusThatHangsUpIsAnErrorAndTheProcessGoesOn) {
    testbed::ScopedHome home;
    const std::string path = (home.runtimeDir() / "hanging-up").string();
    // Declared before the keychain, so it is destroyed after it and keeps serving for the
    // keychain's whole life.
    HangingUpBus bus(path);
    ASSERT_TRUE(bus.listening());
    home.env().set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);

    Keychain keychain(KeychainOptions{.callTimeout = 2s, .unlockPrompt = KeychainUnlockPrompt::never});
    expectEveryCallFails(keychain, [](const Error&) {});
    // Shows that the failures came after a completed authentication and not from a bus that was
    // never reached.
    EXPECT_GT(bus.handshakes(), 0);
}

TEST(KeychainTest, ValueThatIsNotTextIsRefusedBeforeAnyCall) {
    testbed::ScopedHome home;
    home.env().set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    Keychain keychain(KeychainOptions{});
    // The first value is not valid UTF-8. The second needs its explicit length of 3, since a plain
    // literal would end at the NUL and leave "a".
    for (const std::string& value : {std::string("\xff\xfe"), std::string("a\0b", 3)}) {
        auto found = keychain.search({{"account", value}});
        ASSERT_FALSE(found.has_value());
        EXPECT_TRUE(isKeychainError(found.error(), KeychainErrorCode::invalidAttribute));
    }
}

TEST(KeychainDeathTest, AttributeOutsideTheSchemaStops) {
    // The statement runs in a child process, so its end does not stop the other tests; the text is
    // matched against the child's stderr.
    EXPECT_DEATH(Keychain(KeychainOptions{}).search({{"generic", "x"}}),
                 "not an attribute of com.tavrin.Keychain");
}

// Duplicates of one item: the read takes the one changed last, whatever the listing order.
TEST(MostRecentlyModifiedTest, PicksTheLastChangeThenTheLastMadeThenTheFirstListed) {
    using std::chrono::seconds;
    auto at = [](int second) { return std::chrono::system_clock::time_point(seconds(second)); };
    auto item = [&](const char* id, int created, int modified) {
        return KeychainItem{.id = id, .label = {}, .attributes = {}, .created = at(created), .modified = at(modified)};
    };
    struct Row {
        const char* name;
        std::vector<KeychainItem> items;
        const char* expected;
    };
    // Modification time ranks before creation time: "a" (made 1, changed 9) beats "b" (made 5,
    // changed 5). With all three changed at 7, the creation times 2, 4 and 3 decide for "b".
    const Row rows[] = {
        {.name = "none", .items = {}, .expected = nullptr},
        {.name = "last modified listed first", .items = {item("a", 1, 9), item("b", 5, 5)}, .expected = "a"},
        {.name = "last modified listed last", .items = {item("a", 1, 1), item("b", 2, 3)}, .expected = "b"},
        {.name = "same second: the last made",
         .items = {item("a", 2, 7), item("b", 4, 7), item("c", 3, 7)},
         .expected = "b"},
        {.name = "same times: the first listed", .items = {item("a", 1, 1), item("b", 1, 1)}, .expected = "a"},
    };
    for (const auto& row : rows) {
        const KeychainItem* picked = mostRecentlyModified(row.items);
        if (row.expected == nullptr) {
            EXPECT_EQ(picked, nullptr) << row.name;
        } else {
            // Must stop here on null, as the next line dereferences the pointer.
            ASSERT_NE(picked, nullptr) << row.name;
            EXPECT_EQ(picked->id, row.expected) << row.name;
        }
    }
}

}  // namespace
}  // namespace platform
