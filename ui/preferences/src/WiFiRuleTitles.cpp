/*
 * Turns a Wi-Fi rule into its localised title and back, listing titles in allCases order so that a
 * list position is also a case position.
 */
#include "facetta/WiFiRuleTitles.h"

#include "facetta/Localized.h"

namespace facetta {

QString title(skyvet::WiFiRule rule) {
    switch (rule) {
        case skyvet::WiFiRule::connect:
            return localized("wlanrule.connect.description");
        case skyvet::WiFiRule::disconnect:
            return localized("wlanrule.disconnect.description");
        case skyvet::WiFiRule::skip:
            return localized("wlanrule.skip.description");
        case skyvet::WiFiRule::ask:
            return localized("wlanrule.ask.description");
    }
    return {};
}

std::vector<QString> wifiRuleTitles() {
    std::vector<QString> titles;
    for (const auto rule : platform::allCases<skyvet::WiFiRule>()) titles.push_back(title(rule));
    return titles;
}

std::optional<skyvet::WiFiRule> wifiRuleByTitle(const QString& text) {
    for (const auto rule : platform::allCases<skyvet::WiFiRule>()) {
        if (title(rule) == text) return rule;
    }
    // Text that equals no current title, such as one kept from another interface language, gives
    // no rule.
    return std::nullopt;
}

}  // namespace facetta
