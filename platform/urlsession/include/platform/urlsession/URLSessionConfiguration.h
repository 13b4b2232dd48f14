#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/urlsession/HTTPCookieStorage.h"

namespace platform {

// How a session's tasks travel. A value: a session keeps its own copy.
class URLSessionConfiguration {
public:
    enum class Kind { standard, ephemeral };

    // Cookies in the process-wide jar.
    static URLSessionConfiguration defaultConfiguration();
    // Cookies in a jar of the session's own, made when the session is created.
    static URLSessionConfiguration ephemeral();

    Kind kind() const { return kind_; }

    // The jar; none on an ephemeral configuration until a session made its own.
    const std::shared_ptr<HTTPCookieStorage>& httpCookieStorage() const { return cookieStorage_; }
    void setHTTPCookieStorage(std::shared_ptr<HTTPCookieStorage> storage) {
        cookieStorage_ = std::move(storage);
    }
    // Whether requests send and store cookies at all. True unless set.
    bool httpShouldSetCookies() const { return shouldSetCookies_; }
    void setHTTPShouldSetCookies(bool value) { shouldSetCookies_ = value; }

    // A PEM file of the certificates trusted as roots. No value: the system bundle libcurl uses.
    const std::optional<std::string>& trustAnchorFile() const { return trustAnchorFile_; }
    void setTrustAnchorFile(std::optional<std::string> pemPath) { trustAnchorFile_ = std::move(pemPath); }

private:
    explicit URLSessionConfiguration(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::shared_ptr<HTTPCookieStorage> cookieStorage_;
    bool shouldSetCookies_ = true;
    std::optional<std::string> trustAnchorFile_;
};

}  // namespace platform
