#pragma once

#include <functional>
#include <memory>

#include "platform/notifications/ObserverToken.h"

namespace tavrin {

// The user's consent to crash reports and usage events leaving the machine: given by agreeing on
// the personal-information policy screen, which the interface keeps as its "onboardingPresented"
// setting. Until then nothing is sent.
class ReportingConsent {
public:
    // `apply` hears the consent at once, then every change while the object lives, on the main
    // queue.
    static std::unique_ptr<ReportingConsent> create(std::function<void(bool allowed)> apply);

private:
    explicit ReportingConsent(platform::ObserverToken token) : token_(std::move(token)) {}

    platform::ObserverToken token_;
};

}  // namespace tavrin
