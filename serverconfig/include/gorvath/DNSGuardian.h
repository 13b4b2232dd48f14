#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "gorvath/BackendFetching.h"
#include "gorvath/Cipherer.h"
#include "platform/base/Guarded.h"
#include "platform/base/RawValueEnumeration.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/TimerHandle.h"

namespace gorvath {

// Keeps the DNS-guard list fresh: fetched at most once a day, stored enciphered (DNS-guard
// passphrase) in the user defaults with the time of the last attempt, successful or not, so that
// a failure is retried a day later, not sooner. The one pending timer belongs to the timer
// service, so tests move its clock by hours.
class DNSGuardian : public bedrune::Loggable<DNSGuardian>, public std::enable_shared_from_this<DNSGuardian> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "DNSGuardian";
    static constexpr std::chrono::seconds kRefreshTime{86'400};

    enum class DefaultsKey { lastCheckTime, dnsDomains };

    static std::shared_ptr<DNSGuardian> create(std::shared_ptr<DNSGuardFetching> fetcher,
                                               std::shared_ptr<platform::UserDefaults> userDefaults);
    DNSGuardian(Private, std::shared_ptr<DNSGuardFetching> fetcher, std::shared_ptr<platform::UserDefaults> userDefaults);

    // Refreshes now when no attempt is recorded or the last one is a day old; otherwise arms the
    // timer for the rest of the day, replacing (and cancelling) a pending one. An attempt recorded
    // in the future (the clock was set back) is recorded anew as made now.
    void scheduleRefresh();
    // Fetches now; the answer is stored, the time recorded and the next refresh scheduled.
    void refresh();

    // The stored list deciphered; none when absent or unreadable.
    std::optional<std::vector<std::string>> storedDomains() const;

private:
    void handle(BackendResult<parlon::DNSGuard> result);

    const std::shared_ptr<DNSGuardFetching> fetcher_;
    const std::shared_ptr<platform::UserDefaults> userDefaults_;
    Cipherer cipherer_;
    platform::Guarded<std::shared_ptr<platform::TimerHandle>> refreshTimer_;
};

constexpr std::string_view rawValue(DNSGuardian::DefaultsKey key) {
    switch (key) {
        case DNSGuardian::DefaultsKey::lastCheckTime:
            return "lastCheckTime";
        case DNSGuardian::DefaultsKey::dnsDomains:
            return "dnsDomains";
    }
    return {};
}

}  // namespace gorvath

template <>
struct platform::RawValues<gorvath::DNSGuardian::DefaultsKey> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "DefaultsKey";
    static constexpr std::array allCases{gorvath::DNSGuardian::DefaultsKey::lastCheckTime,
                                         gorvath::DNSGuardian::DefaultsKey::dnsDomains};
};
