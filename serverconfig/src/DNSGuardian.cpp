#include "gorvath/DNSGuardian.h"

#include "gorvath/Passphrases.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/TimerService.h"

namespace gorvath {

namespace {

const std::string kLastCheckTime(rawValue(DNSGuardian::DefaultsKey::lastCheckTime));
const std::string kDNSDomains(rawValue(DNSGuardian::DefaultsKey::dnsDomains));

}  // namespace

std::shared_ptr<DNSGuardian> DNSGuardian::create(std::shared_ptr<DNSGuardFetching> fetcher,
                                                 std::shared_ptr<platform::UserDefaults> userDefaults) {
    return std::make_shared<DNSGuardian>(Private(), std::move(fetcher), std::move(userDefaults));
}

DNSGuardian::DNSGuardian(Private, std::shared_ptr<DNSGuardFetching> fetcher,
                         std::shared_ptr<platform::UserDefaults> userDefaults)
    : fetcher_(std::move(fetcher)), userDefaults_(std::move(userDefaults)) {}

void DNSGuardian::scheduleRefresh() {
    auto lastCheck = userDefaults_->get<platform::DefaultsValue::Date>(kLastCheckTime);
    if (!lastCheck) {
        refresh();
        return;
    }
    auto& timers = platform::TimerService::shared();
    const auto now = timers.wallNow();
    // A check recorded in the future (the clock was set back) counts as made now, and is stored
    // so: otherwise each firing would find the day still to come, and the list would not be
    // refreshed until the clock caught up with it.
    if (*lastCheck > now) {
        lastCheck = now;
        userDefaults_->set(kLastCheckTime, now);
    }
    const auto remaining = *lastCheck + kRefreshTime - now;
    if (remaining <= std::chrono::system_clock::duration::zero()) {
        refresh();
        return;
    }
    auto timer = std::make_shared<platform::TimerHandle>(timers.schedule(
        std::chrono::duration_cast<platform::DispatchDuration>(remaining), std::nullopt,
        platform::DispatchQueue::global(), [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->scheduleRefresh();
        }));
    // The replaced timer is cancelled as its handle goes, outside the lock.
    auto replaced = refreshTimer_.exchange(std::move(timer));
}

void DNSGuardian::refresh() {
    fetcher_->obtainDNSGuardDomains([weak = weak_from_this()](BackendResult<parlon::DNSGuard> result) {
        if (auto self = weak.lock()) self->handle(std::move(result));
    });
}

void DNSGuardian::handle(BackendResult<parlon::DNSGuard> result) {
    if (!result) {
        log(result.error());
    } else {
        log("Successfully refresh dnsGuard");
        if (auto text = cipherer_.encrypt(result->dnsGuard, kDNSGuardPassphrase)) {
            userDefaults_->set(kDNSDomains, std::move(*text));
        } else {
            userDefaults_->removeObject(kDNSDomains);
        }
    }
    userDefaults_->set(kLastCheckTime, platform::TimerService::shared().wallNow());
    scheduleRefresh();
}

std::optional<std::vector<std::string>> DNSGuardian::storedDomains() const {
    const auto text = userDefaults_->stringForKey(kDNSDomains);
    if (!text) return std::nullopt;
    return cipherer_.decrypt<std::vector<std::string>>(*text, kDNSGuardPassphrase);
}

}  // namespace gorvath
