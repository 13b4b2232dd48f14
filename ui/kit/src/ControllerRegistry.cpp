/*
 * Keeps storyboards under a bundle identifier and name, and makes controllers from the factories
 * they hold. Both make calls go through find, which copies a factory out under the mutex, and then
 * run that copy. A storyboard or identifier that was not added gives a null controller, not an
 * error.
 */
#include "pantrel/ControllerRegistry.h"

namespace pantrel {

ControllerRegistry& ControllerRegistry::shared() {
    static ControllerRegistry registry;
    return registry;
}

void ControllerRegistry::add(std::optional<std::string> bundleIdentifier, std::string name, Storyboard storyboard) {
    std::lock_guard lock(mutex_);
    // Adding the same bundle and name again replaces the whole storyboard; the earlier one's
    // identifiers are not merged in.
    storyboards_[Key{std::move(bundleIdentifier), std::move(name)}] = std::move(storyboard);
}

void ControllerRegistry::remove(const std::optional<std::string>& bundleIdentifier, const std::string& name) {
    std::lock_guard lock(mutex_);
    storyboards_.erase(Key{bundleIdentifier, name});
}

// No identifier asks for the initial controller. The factory is returned by value, so a remove on
// another thread cannot take it away before it runs.
ControllerFactory ControllerRegistry::find(const std::optional<std::string>& bundleIdentifier, std::string_view name,
                                           const std::optional<std::string_view>& identifier) const {
    std::lock_guard lock(mutex_);
    auto found = storyboards_.find(Key{bundleIdentifier, std::string(name)});
    if (found == storyboards_.end()) return {};
    if (!identifier) return found->second.initial;
    auto entry = found->second.byIdentifier.find(*identifier);
    return entry == found->second.byIdentifier.end() ? ControllerFactory{} : entry->second;
}

std::shared_ptr<Controller> ControllerRegistry::makeInitial(const std::optional<std::string>& bundleIdentifier,
                                                            std::string_view name) const {
    // The factory runs outside the lock: it may look up other storyboards.
    auto factory = find(bundleIdentifier, name, std::nullopt);
    // Calling an empty std::function would throw, so it becomes null here.
    return factory ? factory() : nullptr;
}

std::shared_ptr<Controller> ControllerRegistry::make(const std::optional<std::string>& bundleIdentifier,
                                                     std::string_view name, std::string_view identifier) const {
    auto factory = find(bundleIdentifier, name, identifier);
    return factory ? factory() : nullptr;
}

}  // namespace pantrel
