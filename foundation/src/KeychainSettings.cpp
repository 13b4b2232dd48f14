#include "bedrune/KeychainSettings.h"

namespace bedrune {

std::shared_ptr<KeychainSettings> KeychainSettings::with(
    const std::function<void(KeychainSettings&)>& configure) {
    auto settings = std::make_shared<KeychainSettings>(Private{});
    configure(*settings);
    return settings;
}

std::optional<std::string> KeychainSettings::service() const {
    std::lock_guard lock(mutex_);
    return service_;
}

void KeychainSettings::setService(std::optional<std::string> service) {
    std::lock_guard lock(mutex_);
    service_ = std::move(service);
}

std::optional<std::string> KeychainSettings::accessGroup() const {
    std::lock_guard lock(mutex_);
    return accessGroup_;
}

void KeychainSettings::setAccessGroup(std::optional<std::string> accessGroup) {
    std::lock_guard lock(mutex_);
    accessGroup_ = std::move(accessGroup);
}

std::optional<bool> KeychainSettings::synchronizable() const {
    std::lock_guard lock(mutex_);
    return synchronizable_;
}

void KeychainSettings::setSynchronizable(std::optional<bool> synchronizable) {
    std::lock_guard lock(mutex_);
    synchronizable_ = synchronizable;
}

std::optional<Accessibility> KeychainSettings::accessibility() const {
    std::lock_guard lock(mutex_);
    return accessibility_;
}

void KeychainSettings::setAccessibility(std::optional<Accessibility> accessibility) {
    std::lock_guard lock(mutex_);
    accessibility_ = accessibility;
}

}  // namespace bedrune
