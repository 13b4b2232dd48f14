#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tavrin {

// What the agreement controller needs of the status item to ask the rule for a newly joined
// Wi-Fi network. The completion gets the raw text of the chosen rule, or none.
class WLANAgreementService {
public:
    virtual ~WLANAgreementService() = default;
    virtual void askRule(const std::string& networkName,
                         std::function<void(std::optional<std::string>)> completion) = 0;
};

}  // namespace tavrin
