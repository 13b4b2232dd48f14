#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testbed/FakeBackend.h"

namespace testbed {

// Hands out tokens on the fake backend's identity routes (login, register, refresh, the
// one-time-code check and recovery, and the user), as the backend does: "<random>_<expiry>",
// the expiry in whole seconds since 1970 on a clock the test sets. A register answer also
// carries a "token" header, the one-time-password token. Every text it issued is kept, so that
// a test can look for it where it must not be.
class FakeTokenIssuer {
public:
    // Installs its handlers on the backend's identity routes; they stay installed (and keep
    // issuing) after the issuer is gone.
    explicit FakeTokenIssuer(FakeBackend& backend);

    // The issuer's now, in seconds since 1970; by default the real time when it was made.
    void setNow(double secondsSince1970);
    double now() const;
    // How long issued tokens live; 3600 and 86400 seconds by default.
    void setLifetimes(double accessSeconds, double refreshSeconds);

    // The tokens of the last identity answer (empty before the first).
    std::string lastAccessToken() const;
    std::string lastRefreshToken() const;
    // Every token text issued so far, one-time-password tokens included.
    std::vector<std::string> issued() const;

    // A token text for an expiry: "<random>_<expiry>".
    static std::string token(double expiry);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace testbed
