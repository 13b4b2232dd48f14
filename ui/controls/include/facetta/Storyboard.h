#pragma once

#include <array>
#include <concepts>
#include <memory>
#include <string_view>

#include "facetta/FrameworkBundle.h"
#include "pantrel/Storyboard.h"
#include "platform/base/RawValueEnumeration.h"

namespace facetta {

// The interface library's storyboards; the raw value is the storyboard's name in the library's
// own bundle (not the main bundle's).
enum class Storyboard { root, authorization, applicationScreen, locations, preferences, accountDetails, support };

constexpr std::string_view rawValue(Storyboard value) {
    switch (value) {
        case Storyboard::root: return "Root";
        case Storyboard::authorization: return "Authorization";
        case Storyboard::applicationScreen: return "ApplicationScreen";
        case Storyboard::locations: return "Locations";
        case Storyboard::preferences: return "Preferences";
        case Storyboard::accountDetails: return "AccountDetails";
        case Storyboard::support: return "Support";
    }
    return {};
}

inline std::shared_ptr<const platform::Bundle> storyboardBundle(Storyboard) { return frameworkBundle(); }

// A controller that knows the identifier under which it stands in its storyboard.
template <class T>
concept StoryboardIdentifiable = requires {
    { T::storyboardIdentifier } -> std::convertible_to<std::string_view>;
};

}  // namespace facetta

template <>
struct platform::RawValues<facetta::Storyboard> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "Storyboard";
    static constexpr std::array allCases{facetta::Storyboard::root,
                                         facetta::Storyboard::authorization,
                                         facetta::Storyboard::applicationScreen,
                                         facetta::Storyboard::locations,
                                         facetta::Storyboard::preferences,
                                         facetta::Storyboard::accountDetails,
                                         facetta::Storyboard::support};
};

namespace facetta {

// Each call opens the storyboard anew; a missing controller, or one of another class, stops the
// program with the storyboard helpers' messages.
template <class T>
std::shared_ptr<T> initial(Storyboard named) {
    return pantrel::storyboard(named).template initial<T>();
}

template <class T>
std::shared_ptr<T> controller(Storyboard named, std::string_view identifier) {
    return pantrel::storyboard(named).template controller<T>(identifier);
}

template <StoryboardIdentifiable T>
std::shared_ptr<T> provide(Storyboard named) {
    return controller<T>(named, T::storyboardIdentifier);
}

}  // namespace facetta
