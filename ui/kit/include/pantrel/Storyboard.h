#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <string_view>

#include "pantrel/Controller.h"
#include "pantrel/ControllerRegistry.h"
#include "platform/base/RawValueEnumeration.h"
#include "platform/bundle/Bundle.h"
#include "platform/error/Fatal.h"

namespace pantrel {

// A storyboard by bundle (none: the main bundle) and name.
struct StoryboardRef {
    std::shared_ptr<const platform::Bundle> bundle;
    std::string name;

    std::optional<std::string> bundleIdentifier() const {
        return bundle ? bundle->bundleIdentifier() : std::nullopt;
    }

    // The initial controller as T; none, or one of another class, is a defect of the shipped
    // interface and stops the program.
    template <class T>
    std::shared_ptr<T> initial() const {
        auto made = std::dynamic_pointer_cast<T>(ControllerRegistry::shared().makeInitial(bundleIdentifier(), name));
        if (!made) platform::fatal("Oh no! Initial controller absent");
        return made;
    }

    template <class T>
    std::shared_ptr<T> controller(std::string_view identifier) const {
        auto made = std::dynamic_pointer_cast<T>(
            ControllerRegistry::shared().make(bundleIdentifier(), name, identifier));
        if (!made) platform::fatal("Oh no! " + std::string(identifier) + " controller absent");
        return made;
    }
};

// An enumeration of storyboard names: its text raw value is the name. Its storyboards are in
// the main bundle unless `storyboardBundle(value)` declared beside it names another.
template <class E>
concept StoryboardConvertable = platform::RawValueEnumeration<E> &&
                                std::convertible_to<typename platform::RawValues<E>::RawValue, std::string_view>;

template <class E>
std::shared_ptr<const platform::Bundle> storyboardBundle(E) {
    return nullptr;
}

template <StoryboardConvertable E>
StoryboardRef storyboard(E value) {
    return StoryboardRef{storyboardBundle(value), std::string(rawValue(value))};
}

// The controller whose identifier is the class's own name, from the named storyboard.
template <class T, StoryboardConvertable E>
std::shared_ptr<T> instantiateFromStoryboard(E named) {
    return storyboard(named).template controller<T>(T::kTypeName);
}

// The initial view controller of a storyboard of the given bundle (none: the main bundle).
template <class T = ViewController>
std::shared_ptr<T> instantiateInitial(std::string_view name, std::shared_ptr<const platform::Bundle> bundle = nullptr) {
    const StoryboardRef ref{std::move(bundle), std::string(name)};
    auto made = std::dynamic_pointer_cast<T>(ControllerRegistry::shared().makeInitial(ref.bundleIdentifier(), name));
    if (!made) platform::fatal("Oh no! initial controller absent");
    return made;
}

}  // namespace pantrel
