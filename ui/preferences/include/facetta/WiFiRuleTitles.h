#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "skyvet/WiFiRule.h"

namespace facetta {

// A Wi-Fi rule as the panes show it, in the user's language.
QString title(skyvet::WiFiRule rule);
// Every rule's title, in the rules' order.
std::vector<QString> wifiRuleTitles();
// The first rule, in the rules' order, whose title is exactly this one.
std::optional<skyvet::WiFiRule> wifiRuleByTitle(const QString& title);

}  // namespace facetta
