#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "testbed/BedBackend.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/IKEv2Responder.h"
#include "testbed/NetworkBed.h"
#include "testbed/ProxyFarEnd.h"
#include "testbed/StagingFolder.h"
#include "testbed/TestCertificateAuthority.h"
#include "testbed/TlsTestServer.h"

namespace testbed::demo {

class AddressEcho;

// Everything the real client meets in the demonstration, inside the network test bed: the fake
// backend under the deployment's host names (the client namespace's hosts file names it, its
// certificate store holds only the bed's root), the WireGuard, OpenVPN, IKEv2 and proxy peers,
// a what-is-my-address service on the internet host, and the helper program installed under a
// root of its own for one user and serving in the client namespace. Every process is a child,
// ended and waited for when the object goes.
class DemoBed {
public:
    struct Options {
        std::filesystem::path prefix;  // an installation (cmake --install) of the client
        uid_t uid;                     // the user the client runs as
    };

    static std::expected<std::unique_ptr<DemoBed>, std::string> create(const Options& options);
    ~DemoBed();

    // The test account: any password signs in.
    static constexpr const char* kAccount = kBedAccount;
    static constexpr const char* kPassword = kBedPassword;

    NetworkBed& bed() { return *bed_; }
    const std::filesystem::path& helperRoot() const { return helperRoot_; }
    const std::filesystem::path& folder() const { return staging_.path(); }
    // The link of the tunnel the client's traffic to the internet takes, if it takes one.
    std::optional<std::string> tunnelLink() const;
    // True once the backend received a request for the path.
    bool received(const std::string& path) const;
    // The client address the internet host saw last in a request of the client's (empty before any).
    std::string addressSeen() const;
    // The address the internet host sees in a request made now from the client namespace, the way
    // the system routes it or through the local proxy; empty when none gets through.
    std::string addressSeenNow(bool throughTheProxy) const;
    // True while the client's local proxy listens in the client namespace.
    bool proxyListens() const;
    // The command that fetches the internet host's what-is-my-address page in the client
    // namespace, as the client's own programs would: the way the system routes it, or through the
    // local proxy.
    std::string fetchCommand(bool throughTheProxy) const;
    // While held, the WireGuard server drops what reaches it, as a far or busy server would: the
    // client stays connecting long enough to be seen so. The client's WireGuard sends its
    // handshake again five seconds after the first.
    std::expected<void, std::string> holdTunnelAnswers(bool held) const;

private:
    DemoBed() = default;
    std::expected<void, std::string> build(const Options& options);
    std::expected<void, std::string> serveTheDeployment();
    std::expected<void, std::string> installHelper(const Options& options);

    StagingFolder staging_;
    TestCertificateAuthority authority_;
    std::unique_ptr<NetworkBed> bed_;
    std::unique_ptr<IKEv2Responder> responder_;
    std::unique_ptr<ProxyFarEnd> farEnd_;
    std::unique_ptr<FakeBackend> backend_;
    std::unique_ptr<FakeTokenIssuer> issuer_;
    std::unique_ptr<TlsTestServer> sessionServer_;
    std::unique_ptr<AddressEcho> echo_;
    std::filesystem::path helperRoot_;
    std::string helperLink_;
    std::optional<pid_t> helperPid_;
};

}  // namespace testbed::demo
