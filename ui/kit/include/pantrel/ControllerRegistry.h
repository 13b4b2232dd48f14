#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pantrel/Controller.h"

namespace pantrel {

using ControllerFactory = std::function<std::shared_ptr<Controller>()>;

// Stands in for storyboards: per bundle identifier (none: the main bundle) and storyboard name,
// an optional factory of the initial controller and factories by controller identifier.
// Storyboards are registered at start; any thread may look them up.
class ControllerRegistry {
public:
    static ControllerRegistry& shared();

    struct Storyboard {
        ControllerFactory initial = {};  // empty: no initial controller
        std::map<std::string, ControllerFactory, std::less<>> byIdentifier = {};
    };

    // Replaces what was registered under that bundle and name.
    void add(std::optional<std::string> bundleIdentifier, std::string name, Storyboard storyboard);
    void remove(const std::optional<std::string>& bundleIdentifier, const std::string& name);

    // A new controller on each call; null when the storyboard or entry is absent.
    std::shared_ptr<Controller> makeInitial(const std::optional<std::string>& bundleIdentifier,
                                            std::string_view name) const;
    std::shared_ptr<Controller> make(const std::optional<std::string>& bundleIdentifier, std::string_view name,
                                     std::string_view identifier) const;

private:
    using Key = std::pair<std::optional<std::string>, std::string>;
    ControllerFactory find(const std::optional<std::string>& bundleIdentifier, std::string_view name,
                           const std::optional<std::string_view>& identifier) const;

    mutable std::mutex mutex_;
    std::map<Key, Storyboard, std::less<>> storyboards_;
};

}  // namespace pantrel
