#pragma once

#include <memory>
#include <vector>

#include "platform/base/Guarded.h"
#include "platform/urlsession/HTTPCookie.h"

namespace platform {

// An in-memory cookie jar; nothing goes to disk. Sessions read it before each transfer and
// merge back what the transfer changed. Thread-safe.
class HTTPCookieStorage {
public:
    // The process-wide jar of default configurations.
    static std::shared_ptr<HTTPCookieStorage> shared();
    static std::shared_ptr<HTTPCookieStorage> create();

    std::vector<HTTPCookie> cookies() const { return cookies_.get(); }
    // Replaces a cookie of the same name, domain and path.
    void setCookie(const HTTPCookie& cookie);
    void deleteCookie(const HTTPCookie& cookie);
    void removeAll() { cookies_.set({}); }

    // Applies what one transfer changed: cookies of `before` missing from `after` are
    // deleted, cookies of `after` that differ from `before` are set. Changes made meanwhile by
    // other transfers survive.
    void merge(const std::vector<HTTPCookie>& before, const std::vector<HTTPCookie>& after);

private:
    HTTPCookieStorage() = default;

    Guarded<std::vector<HTTPCookie>> cookies_;
};

}  // namespace platform
