#include "parlon/APIv2Endpoint.h"

#include "RouteParts.h"

namespace parlon {

namespace {

using E = APIv2Endpoint;
using codrel::HTTPMethod;

struct Wire {
    std::string path;
    HTTPMethod method = HTTPMethod::get;
};

Wire wire(const E::Defaults&) { return {"default/"}; }
Wire wire(const E::CurrentSubscription&) { return {"subscription/"}; }
Wire wire(const E::Account&) { return {"user/"}; }
Wire wire(const E::Version&) { return {"version/"}; }
Wire wire(const E::Credential&) { return {"credential/", HTTPMethod::post}; }
Wire wire(const E::DNSGuard&) { return {"dns-guard/"}; }
Wire wire(const E::Configs&) { return {"config/", HTTPMethod::post}; }

template <class Route>
const std::string& token(const Route& route) {
    return route.token;
}
const std::string& token(const E::Configs& route) { return route.accessToken; }

}  // namespace

std::optional<std::string> APIv2Endpoint::path() const {
    return std::visit([](const auto& route) { return wire(route).path; }, value_);
}

codrel::HTTPMethod APIv2Endpoint::method() const {
    return std::visit([](const auto& route) { return wire(route).method; }, value_);
}

std::optional<codrel::TextDictionary> APIv2Endpoint::headers() const {
    return std::visit([](const auto& route) { return detail::bearerHeader(token(route)); }, value_);
}

std::optional<codrel::TextDictionary> APIv2Endpoint::uriParameters() const {
    const auto* configs = std::get_if<Configs>(&value_);
    if (!configs || configs->types.empty()) return std::nullopt;
    std::string fields;
    for (const auto type : configs->types) {
        if (!fields.empty()) fields += ',';
        fields += rawValue(type);
    }
    return codrel::TextDictionary{{"fields", fields}};
}

}  // namespace parlon
