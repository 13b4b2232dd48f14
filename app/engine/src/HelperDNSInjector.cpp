#include "tavrin/HelperDNSInjector.h"

#include <utility>

#include "helper/HelperControls.h"

namespace tavrin {

HelperDNSInjector::HelperDNSInjector(std::shared_ptr<helper::DNSInjectionControl> control)
    : control_(std::move(control)) {}

void HelperDNSInjector::inject(const std::string& server, const std::vector<std::string>& dnsAddresses,
                               std::function<void(bool)> completion) {
    control_->inject(server, dnsAddresses, std::move(completion));
}

}  // namespace tavrin
