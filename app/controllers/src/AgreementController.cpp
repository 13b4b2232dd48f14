/*
 * Puts two consent questions to the screens: installing the helper program, and the rule for a
 * Wi-Fi network. The first blocks its caller until the main queue brings an answer or the time
 * runs out; the second answers through a completion. Both services are held weakly under one
 * mutex, and a missing one counts as a refusal or no rule.
 */
#include "tavrin/AgreementController.h"

#include <atomic>
#include <utility>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/MainLoop.h"
#include "skyvet/WiFiRecord.h"
#include "tavrin/HelperAgreementService.h"
#include "tavrin/WLANAgreementService.h"

namespace tavrin {

std::shared_ptr<AgreementController> AgreementController::create(platform::DispatchDuration answerBound) {
    return std::make_shared<AgreementController>(Private{}, answerBound);
}

AgreementController::AgreementController(Private, platform::DispatchDuration answerBound)
    : answerBound_(answerBound) {}

void AgreementController::setHelperAgreementService(std::weak_ptr<HelperAgreementService> service) {
    std::lock_guard lock(mutex_);
    helperAgreementService_ = std::move(service);
}

void AgreementController::setWLANAgreementService(std::weak_ptr<WLANAgreementService> service) {
    std::lock_guard lock(mutex_);
    wlanAgreementService_ = std::move(service);
}

bool AgreementController::agreementServiceShouldInstallHelper(AgreementService&) {
    // The question is shown from the main queue, so waiting on the main thread would block the
    // very queue that has to show it.
    if (platform::MainLoop::isMainThread()) {
        log("Helper permission asked on the main thread: declined");
        return false;
    }
    std::weak_ptr<HelperAgreementService> weakService;
    {
        // Only the copy is made under the lock; holding it through the wait would block both
        // setters until the user answers.
        std::lock_guard lock(mutex_);
        weakService = helperAgreementService_;
    }
    if (weakService.expired()) return false;

    // Shared with the sheet's handler, which may answer after this wait has given up.
    const auto agreed = std::make_shared<std::atomic<bool>>(false);
    const auto answered = platform::DispatchSemaphore::create(0);
    platform::DispatchQueue::main()->async([weakService, agreed, answered] {
        const auto service = weakService.lock();
        // The service may have gone since the check above; signalling wakes the waiter at once
        // with the initial false.
        if (!service) {
            answered->signal();
            return;
        }
        service->requestHelperPermission([agreed, answered](bool yes) {
            // Stored before the signal, so the woken thread reads this answer and not the initial
            // false.
            agreed->store(yes);
            answered->signal();
        });
    });
    if (answered->wait(answerBound_) == platform::DispatchWaitResult::timedOut) {
        log("No answer to the helper permission: declined");
        return false;
    }
    return agreed->load();
}

void AgreementController::agreementService(AgreementService&,
                                           const std::shared_ptr<skyvet::WiFiRecord>& record,
                                           std::function<void(std::optional<std::string>)> completion) {
    std::shared_ptr<WLANAgreementService> service;
    {
        std::lock_guard lock(mutex_);
        service = wlanAgreementService_.lock();
    }
    if (!service || !record) {
        completion(std::nullopt);
        return;
    }
    // Runs on the caller's thread with the mutex released, so the service may call a setter
    // without deadlock.
    service->askRule(record->name(), std::move(completion));
}

}  // namespace tavrin
