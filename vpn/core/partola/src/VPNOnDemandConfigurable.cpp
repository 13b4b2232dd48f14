/*
 * Sets the manager's enabled flag, its on-demand flag and a list of one rule;
 * setupConnectRule(false) still enables the manager, but with on-demand off and a disconnect rule.
 */
#include "partola/VPNOnDemandConfigurable.h"

#include "platform/systemvpn/OnDemandRule.h"

namespace partola {

void VPNOnDemandConfigurable::setupConnectRule(bool connect) {
    const auto systemManager = manager();
    platform::OnDemandRule rule;
    rule.action = connect ? platform::OnDemandRule::Action::connect : platform::OnDemandRule::Action::disconnect;
    systemManager->setOnDemandEnabled(connect);
    systemManager->setEnabled(true);
    rule.interfaceTypeMatch = platform::OnDemandRule::InterfaceType::any;
    systemManager->setOnDemandRules({rule});
}

}  // namespace partola
