#include "echovan/IPResolver.h"

#include <optional>
#include <utility>

#include "platform/base/UTF8.h"
#include "platform/urlsession/URL.h"
#include "platform/urlsession/URLRequest.h"
#include "platform/urlsession/URLSession.h"

namespace echovan {

namespace {

platform::Error serviceError(IPResolver::IPServiceError error) { return platform::Error::from(error); }

}  // namespace

IPResolver::IPResolver() : IPResolver(TAVRIN_IP_RESOLVER_ENDPOINT) {}

IPResolver::IPResolver(std::string endpoint) : endpoint_(std::move(endpoint)) {}

void IPResolver::findIP(Completion completion) const {
    auto url = platform::URL::parse(endpoint_);
    if (!url) {
        completion(std::unexpected(serviceError(IPServiceError::invalidURL)));
        return;
    }
    auto task = platform::URLSession::shared()->dataTask(
        platform::URLRequest(*url),
        [completion = std::move(completion)](std::optional<std::vector<std::uint8_t>> body,
                                             std::optional<platform::HTTPURLResponse> response,
                                             std::optional<platform::Error> error) {
            // An error page or a cut-off body is no address.
            const bool answered = !error && response && response->statusCode() >= 200 && response->statusCode() < 300;
            if (!answered) {
                completion(std::unexpected(serviceError(IPServiceError::invalidResponse)));
                return;
            }
            if (!body) {
                completion(std::string());
                return;
            }
            if (!platform::isValidUTF8(*body)) {
                completion(std::unexpected(serviceError(IPServiceError::invalidResponse)));
                return;
            }
            completion(std::string(body->begin(), body->end()));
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
