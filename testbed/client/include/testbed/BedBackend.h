#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testbed {

class FakeBackend;
class NetworkBed;
class TlsTestServer;

// The test account the fake backend signs in: any password does.
inline constexpr const char* kBedAccount = "alex@example.test";
inline constexpr const char* kBedPassword = "correct-horse-battery";

// One server list the backend hands out, every region of it on the bed's server.
struct BedServerList {
    // The backend's keys: OpenVPN over UDP and over TCP, IKEv2, WireGuard.
    enum class Protocol { udp, tcp, ipsec, wg };
    Protocol protocol;
    // The resolvers the list names; a WireGuard session names the WireGuard list's too.
    std::vector<std::string> dns{};
};

struct BedAnswers {
    std::vector<BedServerList> lists{};
    // A session admits the key the client sends into the bed's server; otherwise the bed's
    // server knows one client key only, the one the caller stores as the device's.
    bool admitSessionKeys = false;
};

// The backend's server lists and the catalogue's addresses name the bed's servers, its VPN
// credential is the one the bed's OpenVPN servers and IKEv2 responder take, and the session server
// starts WireGuard sessions on the bed's peer (the WireGuard list's domain). The bed outlives both
// servers.
void answerWithTheBed(FakeBackend& backend, TlsTestServer& sessionServer, const NetworkBed& bed,
                      const BedAnswers& answers);

// True once the client asked the backend for its server lists within the bound; the main queue
// runs meanwhile.
bool awaitServerLists(const FakeBackend& backend, std::chrono::milliseconds bound);

}  // namespace testbed
