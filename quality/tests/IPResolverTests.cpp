/*
 * Checks the look-up of an IP address over HTTP against a local test server: which answers count
 * as an address, which error the others give, and that connections are not shared. findIP() hands
 * its outcome, an address or an error, to a callback, and serviceErrorOf() reduces the outcome to
 * the resolver's own error code. Tests that reach for the network record outcomes and wait for
 * them; the one with a malformed endpoint reads its outcome straight away.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "echovan/IPResolver.h"
#include "testbed/HttpTestServer.h"
#include "testbed/Recorder.h"

namespace echovan {
namespace {

using IPServiceError = IPResolver::IPServiceError;
using Outcome = std::expected<std::string, platform::Error>;

// Gives no value both for a success and for an error of another type, so a comparison with an
// expected code fails in either case.
std::optional<IPServiceError> serviceErrorOf(const Outcome& outcome) {
    if (outcome) return std::nullopt;
    const auto* error = outcome.error().as<IPServiceError>();
    return error ? std::optional(*error) : std::nullopt;
}

TEST(IPResolver, OnlyACompleteSuccessfulAnswerHoldingOneAddressIsTheAddress) {
    // The 500 row has a good address as its body, so the status alone must reject it. The NUL row
    // passes the length 19 (12 characters, the NUL and 6 more), because without it the string
    // would end at the NUL and look like a plain address.
    const struct {
        std::string name;
        testbed::TestResponse response;
        std::optional<std::string> address;  // none: invalidResponse
    } cases[] = {
        {"an address", {.status = 200, .body = "198.51.100.7"}, "198.51.100.7"},
        {"an IPv6 address", {.status = 200, .body = "2001:db8::7"}, "2001:db8::7"},
        {"blanks and line breaks around it", {.status = 200, .body = " \t198.51.100.7\r\n"}, "198.51.100.7"},
        {"an empty body", {.status = 200, .body = ""}, std::nullopt},
        {"only a line break", {.status = 200, .body = "\n"}, std::nullopt},
        {"a captive portal's page",
         {.status = 200, .body = "<html>Sign in to the hotel network</html>"},
         std::nullopt},
        {"two addresses", {.status = 200, .body = "198.51.100.7 198.51.100.8"}, std::nullopt},
        {"an address with a port", {.status = 200, .body = "198.51.100.7:80"}, std::nullopt},
        {"an address with a zone", {.status = 200, .body = "fe80::1%eth0"}, std::nullopt},
        {"an address and more after a NUL",
         {.status = 200, .body = std::string("198.51.100.7\0<html>", 19)},
         std::nullopt},
        {"an address in JSON", {.status = 200, .body = R"({"ip":"198.51.100.7"})"}, std::nullopt},
        {"an error page", {.status = 404, .body = "<h1>Not Found</h1>"}, std::nullopt},
        {"a server error", {.status = 500, .body = "198.51.100.7"}, std::nullopt},
        {"a body that is not UTF-8", {.status = 200, .body = "198.51.\xff\xfe"}, std::nullopt},
        {"a transfer cut off after part of the body",
         {.status = 200, .chunks = {"198.51."}, .dropAfterChunks = true},
         std::nullopt},
    };
    testbed::HttpTestServer server;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The one server serves every row: the route is set again each time to answer with the
        // current row's response.
        server.on("GET", "/", [&](const testbed::RecordedRequest&) { return testCase.response; });
        testbed::Recorder<Outcome> outcomes;
        // The resolver is a temporary that is gone at the end of this statement, so the look-up
        // has to carry on without it.
        IPResolver(server.url("")).findIP([&](Outcome outcome) { outcomes.record(std::move(outcome)); });
        ASSERT_TRUE(outcomes.waitForCount(1));
        const auto outcome = outcomes.values()[0];
        if (testCase.address) {
            ASSERT_TRUE(outcome.has_value()) << outcome.error().description();
            EXPECT_EQ(*outcome, *testCase.address);
        } else {
            EXPECT_EQ(serviceErrorOf(outcome), IPServiceError::invalidResponse);
        }
    }
}

// A connection kept from an earlier look-up leaves from the address it was made on: after a tunnel
// came or went that is the wrong way out (a kill switch drops it), so every look-up opens its own.
TEST(IPResolver, EachLookUpTravelsOnAConnectionOfItsOwn) {
    testbed::HttpTestServer server;
    server.on("GET", "/", [](const testbed::RecordedRequest&) {
        return testbed::TestResponse{.status = 200, .body = "198.51.100.7"};
    });
    const IPResolver resolver(server.url(""));
    testbed::Recorder<Outcome> outcomes;
    // The second look-up starts only after the first was answered, when a kept connection would be
    // free for reuse.
    for (std::size_t lookUp = 1; lookUp <= 2; ++lookUp) {
        resolver.findIP([&](Outcome outcome) { outcomes.record(std::move(outcome)); });
        ASSERT_TRUE(outcomes.waitForCount(lookUp));
        ASSERT_TRUE(outcomes.values().back().has_value());
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The remote port is the client's end of the connection, so two different ports mean two
    // connections.
    EXPECT_NE(requests[0].remotePort, requests[1].remotePort);
}

TEST(IPResolver, AClosedPortIsAnInvalidResponse) {
    // A port held by a socket that does not listen: connecting is refused, and nothing else
    // can take the port meanwhile.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    // The port stays zero, which makes bind() pick a free one; getsockname() then reads back
    // which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    testbed::Recorder<Outcome> outcomes;
    IPResolver("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port))).findIP([&](Outcome outcome) {
        outcomes.record(std::move(outcome));
    });
    // The holder is closed only after the outcome is in, so the port stays taken for the whole
    // look-up.
    ASSERT_TRUE(outcomes.waitForCount(1));
    ::close(holder);
    // A refused connection has no code of its own here; it counts as an invalid response just like
    // a bad body.
    EXPECT_EQ(serviceErrorOf(outcomes.values()[0]), IPServiceError::invalidResponse);
}

TEST(IPResolver, AnEndpointThatIsNoURLFailsBeforeFindIPReturns) {
    std::optional<Outcome> outcome;
    // The callback writes to a local variable and nothing waits for it, so the check below passes
    // only if the callback ran inside findIP().
    IPResolver("not a url").findIP([&](Outcome result) { outcome = std::move(result); });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(serviceErrorOf(*outcome), IPServiceError::invalidURL);
    // The domain is compared as literal text, so a change to that text shows up here.
    EXPECT_EQ(outcome->error().domain(), "echovan.IPResolver.IPServiceError");
}

}  // namespace
}  // namespace echovan
