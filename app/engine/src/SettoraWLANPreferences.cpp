#include "tavrin/SettoraWLANPreferences.h"

#include <optional>
#include <string>
#include <utility>

#include "settora/Settora.h"

namespace tavrin {

namespace {

skyvet::WiFiRule ruleOf(const std::optional<std::string>& text) {
    if (!text) return skyvet::WiFiRule::ask;
    return platform::fromRaw<skyvet::WiFiRule>(*text).value_or(skyvet::WiFiRule::ask);
}

}  // namespace

SettoraWLANPreferences::SettoraWLANPreferences(std::weak_ptr<settora::Settora> settora)
    : settora_(std::move(settora)) {}

skyvet::WiFiRule SettoraWLANPreferences::securedWiFiRule() const {
    const auto settings = settora_.lock();
    return ruleOf(settings ? settings->securedWiFiRuleString() : std::nullopt);
}

skyvet::WiFiRule SettoraWLANPreferences::unsecuredWiFiRule() const {
    const auto settings = settora_.lock();
    return ruleOf(settings ? settings->unsecuredWiFiRuleString() : std::nullopt);
}

}  // namespace tavrin
