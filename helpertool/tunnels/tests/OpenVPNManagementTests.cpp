/*
 * Feeds management lines one at a time to an OpenVPNManagementSession and compares what handle()
 * returns for each: commands to send back, reports, a state, the connected flag, and the up result
 * with pushed DNS and the server route. There is no socket or process, so the strings and their
 * order are the whole input. An up environment is gathered over several calls and handed out at
 * its end, so those lines must reach one session in sequence. The remaining tests cover wiped
 * credentials and the quoting that the password answer relies on.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "helpertool/tunnels/OpenVPNConfigParser.h"
#include "helpertool/tunnels/OpenVPNManagement.h"

namespace {

using namespace helpertool::tunnels;

// Holds blanks, double quotes and a backslash, so the recorded exchange also checks the escaping
// of a real answer.
constexpr const char* kPassword = "bed pass \"with\" \\quotes";

// Fields a row leaves out are still checked: a row with only its line demands no commands, no
// reports, no state and connected false.
struct ManagementRow {
    const char* line;  // as OpenVPN 2.6 sends it, without "\r\n"
    std::vector<std::string> commands{};
    std::vector<OpenVPNReport> reports{};
    // Unset means the line says nothing about the state, as with a log or hold line. That differs
    // from repeating a state, as the RESOLVE and WAIT rows both do with "connecting".
    std::optional<std::string> state{};
    bool connected = false;
};

// A connection's management lines as OpenVPN sent them, each with what the helper answers and
// reports.
TEST(OpenVPNManagement, MapsRecordedLinesToAnswersAndCallbacks) {
    const std::string username = "username \"Auth\" \"bed-user\"";
    // On the wire this reads password "Auth" "bed pass \"with\" \\quotes": each quote and
    // backslash of kPassword gains one backslash, and the whole is put in quotes.
    const std::string password = "password \"Auth\" \"bed pass \\\"with\\\" \\\\quotes\"";
    const ManagementRow rows[] = {
        {.line = ">INFO:OpenVPN Management Interface Version 5 -- type 'help' for more info"},
        {.line = ">HOLD:Waiting for hold release:0", .commands = {"hold release"}},
        {.line = "SUCCESS: real-time state notification set to ON"},
        {.line = ">STATE:1765740000,RESOLVE,,,,,,",
         .reports = {OpenVPNEvent{"connecting", "RESOLVE"}},
         .state = "connecting"},
        {.line = ">STATE:1765740000,WAIT,,,,,,",
         .reports = {OpenVPNEvent{"connecting", "WAIT"}},
         .state = "connecting"},
        {.line =
             ">LOG:1765740000,I,TCP/UDP: Preserving recently used remote address: [AF_INET]10.200.2.2:1194",
         .reports = {OpenVPNEvent{
             "log", "TCP/UDP: Preserving recently used remote address: [AF_INET]10.200.2.2:1194"}}},
        {.line = ">PASSWORD:Need 'Auth' username/password", .commands = {username, password}},
        {.line = ">STATE:1765740001,AUTH,,,,,,",
         .reports = {OpenVPNEvent{"connecting", "AUTH"}},
         .state = "connecting"},
        {.line = ">STATE:1765740001,GET_CONFIG,,,,,,",
         .reports = {OpenVPNEvent{"connecting", "GET_CONFIG"}},
         .state = "connecting"},
        {.line = ">STATE:1765740001,ASSIGN_IP,,10.202.0.2,,,,",
         .reports = {OpenVPNEvent{"connecting", "ASSIGN_IP,,10.202.0.2"}},
         .state = "connecting"},
        {.line = ">STATE:1765740001,ADD_ROUTES,,,,,,",
         .reports = {OpenVPNEvent{"connecting", "ADD_ROUTES"}},
         .state = "connecting"},
        {.line = ">STATE:1765740001,TCP_CONNECT,,,,,,",
         .reports = {OpenVPNEvent{"connecting", "TCP_CONNECT"}},
         .state = "connecting"},
        {.line = ">STATE:1765740001,CONNECTED,SUCCESS,10.202.0.2,10.200.2.2,1194,,",
         .reports = {OpenVPNEvent{"connected", "CONNECTED,SUCCESS,10.202.0.2,10.200.2.2,1194"}},
         .state = "connected",
         .connected = true},
        {.line = ">LOG:1765740002,N,write UDP: Cannot assign requested address (fd=5,code=99)",
         .reports = {OpenVPNError{"write UDP: Cannot assign requested address (fd=5,code=99)", false}}},
        {.line = ">LOG:1765740002,W,WARNING: this configuration may cache passwords",
         .reports = {OpenVPNEvent{"log", "WARNING: this configuration may cache passwords"}}},
        {.line = ">LOG:1765740002,F,Exiting due to fatal error",
         .reports = {OpenVPNError{"Exiting due to fatal error", true}}},
        {.line = ">STATE:1765740003,RECONNECTING,ping-restart,,,,,",
         .reports = {OpenVPNEvent{"reasserting", "RECONNECTING,ping-restart"}},
         .state = "reasserting"},
        {.line = ">HOLD:Waiting for hold release:1", .commands = {"hold release"}},
        // A reconnect asks again, and is answered again.
        {.line = ">PASSWORD:Need 'Auth' username/password", .commands = {username, password}},
        {.line = ">PASSWORD:Verification Failed: 'Auth'",
         .reports = {OpenVPNError{"AUTH_FAILED", true, ">PASSWORD:Verification Failed: 'Auth'"}}},
        {.line = ">FATAL:Cannot open TUN/TAP dev /dev/net/tun: No such file or directory (errno=2)",
         .reports = {OpenVPNError{"Cannot open TUN/TAP dev /dev/net/tun: No such file or directory (errno=2)",
                                  true}}},
        {.line = ">STATE:1765740004,EXITING,auth-failure,,,,,",
         .reports = {OpenVPNEvent{"disconnecting", "EXITING,auth-failure"}},
         .state = "disconnecting"},
        {.line = ">STATE:1765740004,AUTH_PENDING,,,,,,", .reports = {OpenVPNEvent{"log", "AUTH_PENDING"}}},
        {.line = "ERROR: unknown command, enter 'help' for more options",
         .reports = {OpenVPNEvent{"log", "ERROR: unknown command, enter 'help' for more options"}}},
        {.line = ">BYTECOUNT:100,200"},
    };
    // One session takes all the rows, so the credentials must outlast the first password answer
    // for the second request to get the same two commands.
    OpenVPNManagementSession session("bed-user", kPassword);
    // "hold release" comes last: state and log notifications are on before OpenVPN leaves its
    // hold, so its first steps are heard.
    EXPECT_EQ(OpenVPNManagementSession::openingCommands(),
              (std::vector<std::string>{"state on", "log on", "hold release"}));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const auto outcome = session.handle(row.line);
        EXPECT_EQ(outcome.commands, row.commands);
        EXPECT_EQ(outcome.reports, row.reports);
        EXPECT_EQ(outcome.state, row.state);
        EXPECT_EQ(outcome.connected, row.connected);
    }
}

// The environment OpenVPN reports once the tunnel is up (--management-up-down), as 2.6 sends it:
// heard whole at its end, pushed DNS and the route to the server taken from it; a down
// environment, and variables outside an up one, give nothing.
TEST(OpenVPNManagement, TheUpEnvironmentGivesPushedDnsAndTheRouteToTheServer) {
    OpenVPNManagementSession session("bed-user", kPassword);
    // A complete down environment, then a variable after its END with no environment open. The
    // same session reads the up lines next, and none of these addresses may turn up in that
    // result.
    const std::vector<std::string> down{">UPDOWN:DOWN", ">UPDOWN:ENV,foreign_option_1=dhcp-option DNS 10.9.9.9",
                                        ">UPDOWN:ENV,END", ">UPDOWN:ENV,trusted_ip=10.9.9.8"};
    // The value of foreign_option_2 itself contains "=" and ",", and it names a domain, not a
    // server, so it must not appear among the pushed DNS addresses.
    const std::vector<std::string> up{
        ">UPDOWN:UP",
        ">UPDOWN:ENV,dev=tavtun0",
        ">UPDOWN:ENV,foreign_option_1=dhcp-option DNS 10.202.0.1",
        ">UPDOWN:ENV,foreign_option_2=dhcp-option DOMAIN a=b,c",
        ">UPDOWN:ENV,foreign_option_3=dhcp-option DNS6 fd00:202::1",
        ">UPDOWN:ENV,trusted_ip=10.200.2.2",
        ">UPDOWN:ENV,route_net_gateway=10.200.1.1",
        ">UPDOWN:ENV,END",
    };
    for (const auto& line : down) EXPECT_EQ(session.handle(line).up, std::nullopt) << line;
    std::optional<OpenVPNUp> heard;
    for (const auto& line : up) {
        auto outcome = session.handle(line);
        EXPECT_TRUE(outcome.reports.empty() && outcome.commands.empty() && !outcome.state) << line;
        // Before END the environment is still incomplete, so a result here would lack later
        // variables such as the gateway.
        if (line != up.back()) {
            EXPECT_EQ(outcome.up, std::nullopt) << line;
        }
        // Overwritten on each pass, so after the loop it holds the outcome of the last line, END.
        heard = std::move(outcome.up);
    }
    // Stops the test here if nothing was heard, because the lines below dereference the result.
    ASSERT_TRUE(heard.has_value());
    std::vector<std::string> pushed;
    for (const auto& server : heard->pushedDns) pushed.push_back(server.text);
    EXPECT_EQ(pushed, (std::vector<std::string>{"10.202.0.1", "fd00:202::1"}));
    ASSERT_TRUE(heard->serverRoute.has_value());
    // Comparing the removal arguments checks both halves of the route: trusted_ip becomes the /32
    // destination and route_net_gateway the "via" address.
    EXPECT_EQ(serverRouteRemoval(*heard->serverRoute),
              (std::vector<std::string>{"-4", "route", "del", "10.200.2.2/32", "via", "10.200.1.1"}));
    // The next "END" without an "UP" before it is no second report.
    EXPECT_EQ(session.handle(">UPDOWN:ENV,END").up, std::nullopt);
}

TEST(OpenVPNManagement, WipedCredentialsAreNeverSent) {
    OpenVPNManagementSession session("user", "secret");
    session.wipe();
    // The same request gets two commands in the recorded exchange. After wipe() the list must be
    // empty, so even commands with blank credentials would fail.
    EXPECT_TRUE(session.handle(">PASSWORD:Need 'Auth' username/password").commands.empty());
}

TEST(OpenVPNManagement, QuotesBlanksQuotesAndBackslashes) {
    struct QuoteRow {
        const char* text;
        const char* quoted;
    };
    for (const auto& row : {QuoteRow{"plain", "\"plain\""}, QuoteRow{"a b", "\"a b\""},
                            QuoteRow{"say \"hi\"", "\"say \\\"hi\\\"\""},
                            QuoteRow{"C:\\x\\", "\"C:\\\\x\\\\\""}, QuoteRow{"", "\"\""}}) {
        EXPECT_EQ(openVPNQuoted(row.text), row.quoted) << row.text;
    }
}

}  // namespace
