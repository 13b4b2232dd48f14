#pragma once

#include <string>
#include <vector>

namespace parlon {

// The backend's hosts: the API, the pool of authorization domains (the first used first, the
// others when it fails) and the analytics host.
class DomainConfiguration {
public:
    // An empty pool is a programming error.
    DomainConfiguration(std::string apiDomain, std::vector<std::string> authorizationDomains,
                        std::string analyticsDomain);
    // One host for everything.
    explicit DomainConfiguration(const std::string& domain);

    const std::string& apiDomain() const { return apiDomain_; }
    const std::vector<std::string>& authorizationDomains() const { return authorizationDomains_; }
    const std::string& analyticsDomain() const { return analyticsDomain_; }

private:
    std::string apiDomain_;
    std::vector<std::string> authorizationDomains_;
    std::string analyticsDomain_;
};

}  // namespace parlon
