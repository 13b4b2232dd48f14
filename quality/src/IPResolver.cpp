#include "echovan/IPResolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <optional>
#include <string_view>
#include <utility>

#include "platform/urlsession/URL.h"
#include "platform/urlsession/URLRequest.h"
#include "platform/urlsession/URLSession.h"

namespace echovan {

namespace {

platform::Error serviceError(IPResolver::IPServiceError error) { return platform::Error::from(error); }

// The body without the blanks and line breaks around it, when that is one IPv4 or IPv6 address;
// a captive portal's page or a proxy's notice is no address of ours.
std::optional<std::string> addressIn(std::string_view body) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = body.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::nullopt;
    const std::string text(body.substr(first, body.find_last_not_of(blanks) - first + 1));
    // inet_pton reads up to a NUL, which would hide what follows it.
    if (text.find('\0') != std::string::npos) return std::nullopt;
    in6_addr buffer{};
    if (inet_pton(AF_INET, text.c_str(), &buffer) != 1 && inet_pton(AF_INET6, text.c_str(), &buffer) != 1) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

IPResolver::IPResolver() : IPResolver(TAVRIN_IP_RESOLVER_ENDPOINT) {}

IPResolver::IPResolver(std::string endpoint) : endpoint_(std::move(endpoint)) {}

void IPResolver::findIP(Completion completion) const {
    auto url = platform::URL::parse(endpoint_);
    if (!url) {
        completion(std::unexpected(serviceError(IPServiceError::invalidURL)));
        return;
    }
    // The answer is the address the traffic leaves from now: a connection kept from before a
    // tunnel came or went would still leave from the old one's address, which a kill switch's
    // block drops, or the service would answer with an address no longer ours.
    platform::URLRequest request(*url);
    request.setUsesFreshConnection(true);
    auto task = platform::URLSession::shared()->dataTask(
        std::move(request),
        [completion = std::move(completion)](std::optional<std::vector<std::uint8_t>> body,
                                             std::optional<platform::HTTPURLResponse> response,
                                             std::optional<platform::Error> error) {
            // An error page or a cut-off body is no address.
            const bool answered = !error && response && response->statusCode() >= 200 && response->statusCode() < 300;
            if (!answered) {
                completion(std::unexpected(serviceError(IPServiceError::invalidResponse)));
                return;
            }
            auto address =
                body ? addressIn(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()))
                     : std::nullopt;
            if (!address) {
                completion(std::unexpected(serviceError(IPServiceError::invalidResponse)));
                return;
            }
            completion(std::move(*address));
        });
    task->resume();
}

}  // namespace echovan

std::string platform::ErrorTraits<echovan::IPResolver::IPServiceError>::description(
    const echovan::IPResolver::IPServiceError& error) {
    switch (error) {
        case echovan::IPResolver::IPServiceError::invalidURL:
            return "The address of the public-address service is not a URL";
        case echovan::IPResolver::IPServiceError::invalidResponse:
            return "The public-address service gave no address";
    }
    return "The public-address service failed";
}
