/*
 * Lists the host names of the authorization domains, in their order, and then that of the API
 * domain. A domain that yields no host name is left out, and repeated names are kept.
 */
#include "tavrin/CertificateNames.h"

#include "tavrin/Constants.h"
#include "tavrin/HostName.h"

namespace tavrin {

std::vector<std::string> certificateNames(std::span<const std::string_view> authorizationDomains,
                                          std::string_view apiDomain) {
    std::vector<std::string> names;
    for (const auto domain : authorizationDomains) {
        if (auto host = hostName(domain)) names.push_back(std::move(*host));
    }
    if (auto host = hostName(apiDomain)) names.push_back(std::move(*host));
    return names;
}

std::vector<std::string> certificateNames() {
    return certificateNames(APIEnvironment::authorizationDomains, APIEnvironment::apiDomain);
}

}  // namespace tavrin
