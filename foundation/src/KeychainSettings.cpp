/*
 * Hands out shared settings objects whose four values are each optional, so that an unset value
 * stays distinguishable from one that was set. Callers go through with(), which builds the object
 * and lets a callback fill it in; the accessors then read or replace one field at a time.
 */
#include "bedrune/KeychainSettings.h"

namespace bedrune {

std::shared_ptr<KeychainSettings> KeychainSettings::with(
    const std::function<void(KeychainSettings&)>& configure) {
    auto settings = std::make_shared<KeychainSettings>(Private{});
    // Runs before the pointer is handed out, so the caller receives settings that are already
    // filled in; an exception from the callback leaves with() and frees them.
    configure(*settings);
    return settings;
}

std::optional<std::string> KeychainSettings::service() const { return service_.get(); }

void KeychainSettings::setService(std::optional<std::string> service) { service_.set(std::move(service)); }

std::optional<std::string> KeychainSettings::accessGroup() const { return accessGroup_.get(); }

void KeychainSettings::setAccessGroup(std::optional<std::string> accessGroup) {
    accessGroup_.set(std::move(accessGroup));
}

std::optional<bool> KeychainSettings::synchronizable() const { return synchronizable_.get(); }

void KeychainSettings::setSynchronizable(std::optional<bool> synchronizable) {
    synchronizable_.set(synchronizable);
}

std::optional<Accessibility> KeychainSettings::accessibility() const { return accessibility_.get(); }

void KeychainSettings::setAccessibility(std::optional<Accessibility> accessibility) {
    accessibility_.set(accessibility);
}

}  // namespace bedrune
