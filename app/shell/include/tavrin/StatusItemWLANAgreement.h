#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tavrin/WLANAgreementService.h"

namespace facetta {
class StatusItemWidget;
}

namespace tavrin {

// The status item's part in the Wi-Fi agreement: the rule of a newly joined network is asked in
// the new-network prompt at the tray icon. Asked from any thread; the prompt and its answer are
// on the main queue, and nothing waits for them.
class StatusItemWLANAgreement final : public WLANAgreementService,
                                      public std::enable_shared_from_this<StatusItemWLANAgreement> {
public:
    // The status item outlives this object: both belong to the shell, which ends this one first.
    explicit StatusItemWLANAgreement(facetta::StatusItemWidget& statusItem) : statusItem_(statusItem) {}

    void askRule(const std::string& networkName,
                 std::function<void(std::optional<std::string>)> completion) override;

private:
    facetta::StatusItemWidget& statusItem_;
};

}  // namespace tavrin
