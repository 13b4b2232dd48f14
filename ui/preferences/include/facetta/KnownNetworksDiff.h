#pragma once

#include <string>
#include <vector>

#include "skyvet/WiFiRule.h"

namespace facetta {

// One known network as a row shows it.
struct KnownNetworkRow {
    std::string identifier;
    std::string name;
    bool isSecured = false;
    skyvet::WiFiRule rule = skyvet::WiFiRule::skip;
    friend bool operator==(const KnownNetworkRow&, const KnownNetworkRow&) = default;
};

// How to turn the rows shown into the store's rows, matched by identifier: remove these rows of
// the old list (descending), then insert these rows of the new one (ascending), then tell these
// rows (of the new list) changed. When the kept rows changed order, or an identifier appears twice,
// only a reset brings the rows in step.
struct KnownNetworksDiff {
    bool reset = false;
    std::vector<int> removals = {};
    std::vector<int> insertions = {};
    std::vector<int> changes = {};
    friend bool operator==(const KnownNetworksDiff&, const KnownNetworksDiff&) = default;
};

KnownNetworksDiff knownNetworksDiff(const std::vector<KnownNetworkRow>& shown,
                                    const std::vector<KnownNetworkRow>& stored);

}  // namespace facetta
