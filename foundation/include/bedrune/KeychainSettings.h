/*
 * Carries optional values from a configuring closure to KeychainManager::create, which requires
 * all of them but the access group.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bedrune/Accessibility.h"
#include "platform/base/Guarded.h"

namespace bedrune {

// What a KeychainManager is made from; every property starts absent and is filled in by the
// closure given to `with`.
class KeychainSettings {
    struct Private {
        // Being explicit, it stops outside code from passing a bare {} to the public constructor.
        explicit Private() = default;
    };

public:
    static std::shared_ptr<KeychainSettings> with(const std::function<void(KeychainSettings&)>& configure);

    explicit KeychainSettings(Private) {}

    std::optional<std::string> service() const;
    void setService(std::optional<std::string> service);
    std::optional<std::string> accessGroup() const;
    void setAccessGroup(std::optional<std::string> accessGroup);
    // Absent is not false: false is a valid choice, while absent stops the program when a manager
    // is created.
    std::optional<bool> synchronizable() const;
    void setSynchronizable(std::optional<bool> synchronizable);
    std::optional<Accessibility> accessibility() const;
    void setAccessibility(std::optional<Accessibility> accessibility);

private:
    // Each value is guarded separately, so reading several during another thread's changes can mix
    // old and new.
    platform::Guarded<std::optional<std::string>> service_;
    platform::Guarded<std::optional<std::string>> accessGroup_;
    platform::Guarded<std::optional<bool>> synchronizable_;
    platform::Guarded<std::optional<Accessibility>> accessibility_;
};

}  // namespace bedrune
