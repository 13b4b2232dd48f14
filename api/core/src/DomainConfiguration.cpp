/*
 * Keeps the API, authorization and analytics domains, and treats an empty authorization list as
 * fatal.
 */
#include "parlon/DomainConfiguration.h"

#include <utility>

#include "platform/error/Fatal.h"

namespace parlon {

DomainConfiguration::DomainConfiguration(std::string apiDomain, std::vector<std::string> authorizationDomains,
                                         std::string analyticsDomain)
    : apiDomain_(std::move(apiDomain)),
      authorizationDomains_(std::move(authorizationDomains)),
      analyticsDomain_(std::move(analyticsDomain)) {
    // Reads the member, because the parameter of nearly the same name has already been moved from.
    if (authorizationDomains_.empty()) {
        platform::fatal("The network engine cannot work without at least one authorization domain");
    }
}

// One domain serves all three roles, so the check above passes.
DomainConfiguration::DomainConfiguration(const std::string& domain)
    : DomainConfiguration(domain, {domain}, domain) {}

}  // namespace parlon
