#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/urlsession/HTTPHeaders.h"
#include "platform/urlsession/URL.h"
#include "platform/urlsession/URLRequestCachePolicy.h"

namespace platform {

class ServerTrustPolicy;

// What to send: the URL, method, header fields, body, idle time-out and cache policy, and the
// trust policy that the TLS handshake must satisfy.
class URLRequest {
public:
    using Seconds = std::chrono::duration<double>;

    explicit URLRequest(URL url,
                        URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::useProtocolCachePolicy,
                        Seconds timeoutInterval = Seconds(60));

    const URL& url() const { return url_; }
    void setURL(URL url) { url_ = std::move(url); }

    // "GET" unless set.
    const std::string& httpMethod() const { return httpMethod_; }
    void setHTTPMethod(std::string method) { httpMethod_ = std::move(method); }

    const HTTPHeaders& allHTTPHeaderFields() const { return headers_; }
    std::optional<std::string> value(std::string_view field) const { return headers_.value(field); }
    // Replaces the field (any letter case); no value removes it.
    void setValue(std::optional<std::string> value, std::string field);
    // Appends another field of that name.
    void addValue(std::string value, std::string field) { headers_.add(std::move(field), std::move(value)); }

    const std::optional<std::vector<std::uint8_t>>& httpBody() const { return httpBody_; }
    void setHTTPBody(std::optional<std::vector<std::uint8_t>> body) { httpBody_ = std::move(body); }

    // The idle time-out: how long connecting may take, and how long the transfer may stand
    // still. Not a bound on the whole request.
    Seconds timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(Seconds interval) { timeoutInterval_ = interval; }

    URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(URLRequestCachePolicy policy) { cachePolicy_ = policy; }

    // Whether the request travels on a connection opened for it alone, its host's name looked up
    // anew, and closed after it: for a question whose answer depends on the way out the traffic
    // takes now. A kept connection holds the source address and route of when it was made, which
    // a tunnel that came or went since has changed. False unless set.
    bool usesFreshConnection() const { return usesFreshConnection_; }
    void setUsesFreshConnection(bool fresh) { usesFreshConnection_ = fresh; }

    // Decides the server's trust inside the TLS handshake, before any request byte is sent.
    // None: the standard verification against the session's trust anchors.
    const std::shared_ptr<const ServerTrustPolicy>& serverTrustPolicy() const { return serverTrustPolicy_; }
    void setServerTrustPolicy(std::shared_ptr<const ServerTrustPolicy> policy) {
        serverTrustPolicy_ = std::move(policy);
    }

private:
    URL url_;
    std::string httpMethod_ = "GET";
    HTTPHeaders headers_;
    std::optional<std::vector<std::uint8_t>> httpBody_;
    Seconds timeoutInterval_;
    URLRequestCachePolicy cachePolicy_;
    bool usesFreshConnection_ = false;
    std::shared_ptr<const ServerTrustPolicy> serverTrustPolicy_;
};

}  // namespace platform
