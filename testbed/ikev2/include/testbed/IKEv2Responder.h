#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testbed/NetworkBed.h"
#include "testbed/TestCertificateAuthority.h"

namespace testbed {

// An IKEv2 responder for the system VPN tests: strongSwan's charon-systemd in the bed's server
// namespace, a daemon of the bed with its own strongswan.conf and control socket, loaded with
// swanctl. It authenticates with a P-256 certificate from the test authority's intermediate (sent
// with it), takes EAP-MSCHAPv2 users, hands out a virtual address from a pool with a DNS server,
// and accepts the full-tunnel selector 0.0.0.0/0. ESP runs in user space (kernel-libipsec) and in
// UDP, as on machines without kernel ESP.
class IKEv2Responder {
public:
    struct User {
        std::string name;
        std::string password;
    };
    struct Options {
        // Each answered by a connection of its own ("r1", "r2", …), in this order. The bed's
        // server address is taken as it is; others are added to the server's link.
        std::vector<std::string> addresses;
        // Addresses of the server with no connection: IKE to them is refused at once.
        std::vector<std::string> refusedAddresses;
        std::vector<User> users;
    };

    // Apart from the OpenVPN servers' tunnel subnets, so that one bed can serve every protocol.
    static constexpr const char* kPool = "10.205.0.0/24";
    static constexpr const char* kDNSServer = "10.205.0.53";
    // Behind the responder, on its lo: reached only through the tunnel.
    static constexpr const char* kBehind = "10.204.0.1";
    static constexpr const char* kBehind6 = "fd00:204::1";

    // Extra server addresses for tests, on the server's link.
    static constexpr const char* kSecondAddress = "10.200.2.3";
    static constexpr const char* kThirdAddress = "10.200.2.4";

    static std::expected<std::unique_ptr<IKEv2Responder>, std::string> start(NetworkBed& bed,
                                                                             const TestCertificateAuthority& authority,
                                                                             Options options);
    ~IKEv2Responder();
    IKEv2Responder(const IKEv2Responder&) = delete;
    IKEv2Responder& operator=(const IKEv2Responder&) = delete;

    // IKE SAs the responder established, and IKE_SA_INIT requests it parsed, so far (from its log).
    int establishedCount() const;
    int attemptCount() const;
    // Terminates every IKE SA of the responder, as a server that drops its clients.
    void terminateAll();
    // Terminates the IKE SAs of the connection that answers `address` only: a client that
    // reconnects at once to another address keeps its new SA.
    void terminate(const std::string& address);
    // Ends the responder and waits for it.
    void stop();

    std::string log() const;
    const std::filesystem::path& folder() const { return folder_; }

private:
    IKEv2Responder(NetworkBed& bed, std::filesystem::path folder) : bed_(bed), folder_(std::move(folder)) {}
    std::expected<void, std::string> swanctl(std::vector<std::string> arguments) const;
    int countLog(const std::string& text) const;

    NetworkBed& bed_;
    std::filesystem::path folder_;
    std::map<std::string, std::string> connections_;  // the connection's name by the address it answers
    pid_t pid_ = 0;
};

}  // namespace testbed
