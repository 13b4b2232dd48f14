#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

#include "bedrune/Loggable.h"
#include "platform/dispatch/DispatchTime.h"
#include "tavrin/AgreementServiceDelegate.h"

namespace tavrin {

class HelperAgreementService;
class WLANAgreementService;

// Turns the agreement service's questions into user interface: the helper question into the
// main window's sheet, the Wi-Fi rule question into the status item's popover.
class AgreementController : public AgreementServiceDelegate, public bedrune::Loggable<AgreementController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "AgreementController";
    // How long a worker waits for the user: a sheet nobody answers must not hold a connection
    // attempt forever.
    static constexpr std::chrono::minutes kAnswerBound{5};

    static std::shared_ptr<AgreementController> create(platform::DispatchDuration answerBound = kAnswerBound);
    AgreementController(Private, platform::DispatchDuration answerBound);

    void setHelperAgreementService(std::weak_ptr<HelperAgreementService> service);
    void setWLANAgreementService(std::weak_ptr<WLANAgreementService> service);

    // Blocks the asking worker until the user answers on the main queue, or the bound passes
    // (false). Asked on the main thread it answers false at once: waiting there would dead-lock.
    bool agreementServiceShouldInstallHelper(AgreementService& service) override;
    void agreementService(AgreementService& service, const std::shared_ptr<skyvet::WiFiRecord>& record,
                          std::function<void(std::optional<std::string>)> completion) override;

private:
    const platform::DispatchDuration answerBound_;
    // Set on the main queue, read on workers.
    mutable std::mutex mutex_;
    std::weak_ptr<HelperAgreementService> helperAgreementService_;
    std::weak_ptr<WLANAgreementService> wlanAgreementService_;
};

}  // namespace tavrin
