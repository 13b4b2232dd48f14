#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testbed/ChildProcess.h"
#include "testbed/NetworkNamespace.h"
#include "testbed/TempDir.h"

namespace testbed {

struct FakeAnswer;
class TestCertificateAuthority;

// The far end of the local Shadowsocks proxy, in a network namespace of its own joined to the
// calling process's namespace by a veth pair: a page served over HTTP, a Shadowsocks server on
// loopback behind a multiplexing front (the proxy's transport multiplexes its connections, which
// a plain server cannot read), and a second Shadowsocks server behind the web-socket and TLS
// plug-in, whose certificate is the authority's leaf for its other name. Every daemon runs in the
// foreground as a direct child of this process; all of them, and the namespace, go with the
// object. Needs root; the calling process should be in a network namespace of its own (see
// `enterOwnNetworkNamespace`), since its side of the link and a default route are added there.
class ProxyFarEnd {
public:
    static constexpr std::string_view kClientAddress = "10.77.0.1";
    static constexpr std::string_view kServerAddress = "10.77.0.2";
    static constexpr std::uint16_t kPlainPort = 8388;       // the multiplexing front
    static constexpr std::uint16_t kTLSPort = 8443;         // the web-socket and TLS plug-in
    static constexpr std::uint16_t kPagePort = 8080;
    static constexpr std::string_view kCipher = "chacha20-ietf-poly1305";
    static constexpr std::string_view kPage = "a page fetched through the proxy\n";
    static constexpr std::string_view kWebSocketPath = "/ws";

    // The servers take `password`; the error says what could not be set up.
    static std::expected<std::unique_ptr<ProxyFarEnd>, std::string> create(const std::string& password,
                                                                           const TestCertificateAuthority& authority);
    ~ProxyFarEnd();
    ProxyFarEnd(const ProxyFarEnd&) = delete;
    ProxyFarEnd& operator=(const ProxyFarEnd&) = delete;

    // The host name the plug-in's certificate is made for.
    static std::string_view tlsHost();
    // The fake backend's answer to the proxy-server request, pointing at this far end: the plain
    // front, or the plug-in's TLS port; `password` as the backend sends it (reversed by characters).
    static FakeAnswer serverAnswer(const std::string& password, bool tls = false,
                                   std::string_view cipher = kCipher);

    // Made in a network bed's net namespace (see NetworkBed), the far end hangs off the bed's
    // internet through the near end: it answers the bed's client, and carries the proxy's
    // connections on to the internet host, which sees them come from the far end's address.
    // Otherwise the far end reaches the near end only.
    std::expected<void, std::string> hangOffTheBed() const;

    // Moves the whole process into a new network namespace with loopback up. Call it from main,
    // before any thread starts: a thread started earlier stays where it was.
    static std::expected<void, std::string> enterOwnNetworkNamespace();

private:
    ProxyFarEnd() = default;
    std::expected<void, std::string> setUp(const std::string& password, const TestCertificateAuthority& authority);
    std::expected<void, std::string> start(const std::vector<std::string>& command, std::uint16_t port);

    TempDir folder_;
    std::unique_ptr<NetworkNamespace> space_;
    std::vector<ChildProcess> daemons_;
};

}  // namespace testbed
