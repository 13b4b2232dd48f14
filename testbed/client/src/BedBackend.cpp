/*
 * Makes a fake backend and a session server hand out the network bed's servers in place of the
 * fixtures' own. The answers for credentials, server lists and addresses are built once, from the
 * fixtures and the caller's lists, and registered as fixed JSON. Only the session start is worked
 * out per request, because it may have to admit a key into the bed first. The wait for the server
 * lists looks for the same path that the lists are registered under.
 */
#include "testbed/BedBackend.h"

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>

#include "testbed/FakeBackend.h"
#include "testbed/NetworkBed.h"
#include "testbed/TlsTestServer.h"
#include "testbed/WaitFor.h"

namespace testbed {

namespace {

// The backend's key of each protocol's list, in the order of the enumeration.
constexpr std::array<const char*, 4> kListKeys = {"udp", "tcp", "ipsec", "wg"};

}  // namespace

void answerWithTheBed(FakeBackend& backend, TlsTestServer& sessionServer, const NetworkBed& bed,
                      const BedAnswers& answers) {
    // The bed's server for every region the fixtures name, whichever the optimal or picked
    // location turns out to be.
    const auto everyRegion = [](nlohmann::json item) {
        item["ipv4"] = NetworkBed::kServerAddress;
        return FakeBackend::serverInEveryRegion(item);
    };
    auto configs = FakeBackend::fixture("configs");
    auto& lists = configs["data"];
    // Stays an empty array when no WireGuard list is given; with several, the last one's resolvers
    // are used.
    nlohmann::json sessionDNS = nlohmann::json::array();
    for (const auto& list : answers.lists) {
        const nlohmann::json dns = list.dns;
        nlohmann::json server{{"domain", NetworkBed::kServerAddress}, {"dns", dns}};
        switch (list.protocol) {
            case BedServerList::Protocol::udp:
                server["config"] = bed.openvpnClientConfig();
                break;
            case BedServerList::Protocol::tcp:
                server["config"] = bed.openvpnTcpClientConfig();
                break;
            case BedServerList::Protocol::ipsec:
                // IKEv2 gets no config entry: the server's address and the resolvers are all that
                // its list carries here.
                break;
            case BedServerList::Protocol::wg:
                // Replaces the bed's address set above: for WireGuard the domain names the session
                // server on loopback, and the tunnel's real endpoint comes only with the answer to
                // the session start.
                server["domain"] = "127.0.0.1:" + std::to_string(sessionServer.port());
                server["config"] = "client";
                sessionDNS = dns;
                break;
        }
        // The enumerator's value is the index, so wg, the fourth, is 3 and picks "wg"; reordering
        // either the enumeration or the keys would file lists under the wrong protocol. A protocol
        // without a list keeps what the fixture says, and a second list of the same protocol
        // replaces the first.
        lists[kListKeys[static_cast<std::size_t>(list.protocol)]] = everyRegion(std::move(server));
    }
    backend.setAnswer("POST", "/api/v2/credential/",
                      FakeAnswer::json({{"success", true},
                                        {"data",
                                         {{"username", NetworkBed::kOpenvpnUsername},
                                          {"password", NetworkBed::kOpenvpnPassword}}}}));
    backend.setAnswer("POST", "/api/v2/config/", FakeAnswer::json(configs, 200));
    // The catalogue's addresses name the bed's server too, as the service's name every server.
    auto addresses = FakeBackend::fixture("location-addresses");
    addresses["data"].push_back({{"region", "de-fra"}, {"address", NetworkBed::kServerAddress}});
    backend.setAnswer("POST", "/api/location/ip-addresses/", FakeAnswer::json(addresses, 200));
    // The handler outlives this call, so the resolvers and the flag are captured by value, while
    // the bed is held by reference.
    sessionServer.on(
        "POST", "/start/",
        [&bed, sessionDNS, admit = answers.admitSessionKeys](const RecordedRequest& request) {
            if (admit) {
                // Parsing without exceptions turns a malformed body into a discarded value, which
                // is no object, so the key stays empty and the answer is 400.
                const auto body = nlohmann::json::parse(request.body, nullptr, false);
                const std::string key = body.is_object() ? body.value("publicKey", "") : "";
                // WireGuard gives an allowed address to one peer at a time. Each admitted key
                // therefore takes the client's addresses over from the key admitted before it.
                const auto admitted = bed.run(
                    bed.server(), {"wg", "set", bed.wireguardServerInterface(), "peer", key, "allowed-ips",
                                   std::string(NetworkBed::kWireguardClientAddress) + "," +
                                       NetworkBed::kWireguardClientAddress6});
                if (key.empty() || !admitted) return TestResponse{.status = 400};
            }
            return TestResponse{.status = 200,
                                .body = nlohmann::json{{"data",
                                                        {{"publicKey", bed.wireguardServerPublicKey()},
                                                         {"endpoint", NetworkBed::kServerAddress},
                                                         {"port", NetworkBed::kWireguardPort},
                                                         {"dns", sessionDNS},
                                                         {"address", NetworkBed::kWireguardClientAddress}}}}
                                            .dump()};
        });
    sessionServer.on("POST", "/stop/", [](const RecordedRequest&) { return TestResponse{}; });
}

bool awaitServerLists(const FakeBackend& backend, std::chrono::milliseconds bound) {
    // Matches on the path alone, among all requests the backend reports, so a fetch made before
    // this call also satisfies it at once.
    return waitFor(
        [&] {
            for (const auto& request : backend.requests()) {
                if (request.path == "/api/v2/config/") return true;
            }
            return false;
        },
        bound);
}

}  // namespace testbed
