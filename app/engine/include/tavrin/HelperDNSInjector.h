#pragma once

#include <memory>

#include "nevari/DNSInjectable.h"

namespace helper {
class DNSInjectionControl;
}

namespace tavrin {

// The helper client as the IKEv2 back-end's DNS injector: the arguments pass unchanged.
class HelperDNSInjector : public nevari::DNSInjectable {
public:
    explicit HelperDNSInjector(std::shared_ptr<helper::DNSInjectionControl> control);

    void inject(const std::string& server, const std::vector<std::string>& dnsAddresses,
                std::function<void(bool)> completion) override;

private:
    const std::shared_ptr<helper::DNSInjectionControl> control_;
};

}  // namespace tavrin
