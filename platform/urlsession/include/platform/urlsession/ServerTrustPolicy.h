#pragma once

#include <string>
#include <string_view>

#include "platform/urlsession/ServerTrust.h"
#include "platform/urlsession/URLSessionAuthChallengeDisposition.h"

namespace platform {

// A request's own rule for trusting a server, applied inside the TLS handshake before any
// request byte is sent. Called synchronously on the session's worker thread: it must decide
// without waiting for another queue. libcurl's own host-name check still follows an accepted
// handshake, so accepting a certificate for another host name does not make it pass.
class ServerTrustPolicy {
public:
    virtual ~ServerTrustPolicy() = default;

    // `useCredential` accepts, `performDefaultHandling` applies the standard verification
    // (-1202 when it fails), `cancelAuthenticationChallenge` or `rejectProtectionSpace`
    // refuse (-999).
    virtual URLSessionAuthChallengeDisposition evaluate(const ServerTrust& trust) const = 0;

    // Names the rule: requests whose policies give equal keys share connections and TLS
    // sessions; distinct keys never do (a reused connection or resumed session skips the
    // handshake's verification).
    virtual std::string poolKey() const = 0;

    // Whether the rule pins the host. A pinned host is reached only over HTTPS: a plain-HTTP
    // request to it fails before any byte is sent. A redirect away from a pinned host goes only
    // to another host the rule pins, so that nothing the request carries reaches a server whose
    // certificate nobody checked against the pins.
    virtual bool pins(std::string_view host) const = 0;
};

}  // namespace platform
