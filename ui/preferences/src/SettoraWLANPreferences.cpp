/*
 * Forwards the two rule queries to the free accessors, so each call reads the store afresh and
 * gets ask when no known rule is stored.
 */
#include "facetta/SettoraWLANPreferences.h"

#include "facetta/SettoraAccessors.h"

namespace facetta {

std::shared_ptr<SettoraWLANPreferences> SettoraWLANPreferences::create(
    std::shared_ptr<settora::Settora> settora) {
    return std::make_shared<SettoraWLANPreferences>(std::move(settora));
}

skyvet::WiFiRule SettoraWLANPreferences::securedWiFiRule() const {
    return facetta::securedWiFiRule(*settora_);
}

skyvet::WiFiRule SettoraWLANPreferences::unsecuredWiFiRule() const {
    return facetta::unsecuredWiFiRule(*settora_);
}

}  // namespace facetta
