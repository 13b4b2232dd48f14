/*
 * Writes a password to a keychain item and reads back the item's persistent reference. Both
 * factories configure the keychain manager through the same helper, so a change to the item
 * settings there reaches both. setupPassword() and provide() go through store(), which compares
 * before it writes; the object itself keeps no copy of the password.
 */
#include "partola/VPNPasswordProvider.h"

#include <utility>

#include "bedrune/Accessibility.h"
#include "bedrune/KeychainSettings.h"

namespace partola {

namespace {

void configurePasswordItems(bedrune::KeychainSettings& settings, const std::string& serviceID,
                            const std::string& accessGroup) {
    settings.setAccessGroup(accessGroup);
    settings.setAccessibility(bedrune::Accessibility::unlocked(false));
    settings.setService(serviceID);
    settings.setSynchronizable(false);
}

}  // namespace

std::shared_ptr<VPNPasswordProvider> VPNPasswordProvider::create(const std::string& serviceID,
                                                                 const std::string& accessGroup) {
    return std::make_shared<VPNPasswordProvider>(
        Private{}, bedrune::KeychainManager::with([&](bedrune::KeychainSettings& settings) {
            // The strings are captured by reference, so the settings closure must not outlive this
            // call.
            configurePasswordItems(settings, serviceID, accessGroup);
        }));
}

std::shared_ptr<VPNPasswordProvider> VPNPasswordProvider::create(const std::string& serviceID,
                                                                 const std::string& accessGroup,
                                                                 std::shared_ptr<bedrune::SecretStore> store) {
    return std::make_shared<VPNPasswordProvider>(
        Private{}, bedrune::KeychainManager::with(
                       [&](bedrune::KeychainSettings& settings) {
                           configurePasswordItems(settings, serviceID, accessGroup);
                       },
                       std::move(store)));
}

VPNPasswordProvider::VPNPasswordProvider(Private, std::shared_ptr<bedrune::KeychainManager> keychainManager)
    : keychainManager_(std::move(keychainManager)) {}

// The outcome is dropped: a caller that has to know whether the password was stored uses
// provide().
void VPNPasswordProvider::setupPassword(const std::string& password) { store(password); }

std::optional<VPNPasswordProvider::Bytes> VPNPasswordProvider::obtainCurrentPassword() {
    return keychainManager_->dataRef(std::string(kPasswordKey));
}

std::optional<VPNPasswordProvider::Bytes> VPNPasswordProvider::provide(const std::string& password) {
    // The order matters: before the first store there may be no item to refer to.
    if (!store(password)) return std::nullopt;
    return obtainCurrentPassword();
}

bool VPNPasswordProvider::store(const std::string& password) {
    const Bytes value(password.begin(), password.end());
    const std::string key(kPasswordKey);
    // An unchanged password is not written again and counts as success, so provide() goes straight
    // on to the reference.
    if (keychainManager_->data(key) == value) return true;
    return keychainManager_->insert(key, value);
}

}  // namespace partola
