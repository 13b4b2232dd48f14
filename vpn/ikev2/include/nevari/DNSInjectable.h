#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nevari {

// Forces DNS servers while a tunnel is up; the main application forwards it to the helper program.
class DNSInjectable {
public:
    virtual ~DNSInjectable() = default;

    // The completion gets true when the servers were applied.
    virtual void inject(const std::string& server, const std::vector<std::string>& dnsAddresses,
                        std::function<void(bool)> completion) = 0;
};

}  // namespace nevari
