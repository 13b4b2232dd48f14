#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "bedrune/UserDefaultsExtensions.h"
#include "platform/defaults/UserDefaults.h"

namespace tessary {

// Typed settings over a user-defaults suite, by text key or by `Key`, an enumeration whose raw
// value is the key text:
//
//     class ApplicationPreferences : public tessary::PreferenceStorable<ApplicationPreferenceKey> { ... };
//     auto version = preferences.value<std::string>(ApplicationPreferenceKey::oldVersion);
//     preferences.setValue(ApplicationPreferenceKey::oldVersion, std::optional<std::string>());  // removes
//
// A read gives none when the key is absent or holds a value of another kind; writing none
// removes the key. Each call goes to the suite, so any thread may use it. `Key` must be
// complete where the class is named: a key enumeration nested in the adopter is declared
// before it and aliased inside.
template <class Key>
class PreferenceStorable {
public:
    virtual ~PreferenceStorable() = default;

    // The standard suite unless an adopter says otherwise.
    virtual std::shared_ptr<platform::UserDefaults> defaults() const {
        return platform::UserDefaults::standard();
    }

    template <class T>
    std::optional<T> value(std::string_view key) const {
        return bedrune::value<T>(*defaults(), key);
    }
    template <class T>
    std::optional<T> value(Key key) const {
        return value<T>(std::string_view(rawValue(key)));
    }

    template <class T>
    void setValue(std::string_view key, const std::optional<T>& value) {
        bedrune::setValue(*defaults(), key, value);
    }
    template <class T>
    void setValue(Key key, const std::optional<T>& value) {
        setValue(std::string_view(rawValue(key)), value);
    }

protected:
    PreferenceStorable() = default;
};

}  // namespace tessary
