#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace skyvet {
class WiFiRecord;
}

namespace tavrin {

class AgreementService;

// Asks the user (the agreement controller). Both questions may block their thread until the user
// answers on the main queue, so they are never asked on the main queue.
class AgreementServiceDelegate {
public:
    virtual ~AgreementServiceDelegate() = default;

    // True: go ahead and install the helper program.
    virtual bool agreementServiceShouldInstallHelper(AgreementService& service) = 0;
    // The raw text of the chosen Wi-Fi rule, or none.
    virtual void agreementService(AgreementService& service,
                                  const std::shared_ptr<skyvet::WiFiRecord>& record,
                                  std::function<void(std::optional<std::string>)> completion) = 0;
};

}  // namespace tavrin
