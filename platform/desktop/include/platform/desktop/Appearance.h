#pragma once

#include <QDBusConnection>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/notifications/ObserverToken.h"

namespace platform {

enum class ColorScheme { light, dark };

// Whether the interface is light or dark. The desktop portal's "color-scheme" decides where the
// desktop has one (followed while the program runs); else the lightness of the platform's own
// palette. GUI thread only; tests set the scheme directly.
class Appearance {
public:
    static Appearance& shared();

    ColorScheme scheme() const { return scheme_; }
    // Observers hear of a change only, never of a set to the current scheme.
    void set(ColorScheme scheme);
    ObserverToken addObserver(std::function<void(ColorScheme)> observer);

    // Reads org.freedesktop.appearance color-scheme from the portal on `bus`, asynchronously and
    // within 1 s (1 dark, 2 light), then follows its SettingChanged signal. No bus, no portal,
    // no answer or any other value sets `fallback`, with one log line.
    void follow(const QDBusConnection& bus, ColorScheme fallback);

    // The platform palette's window colour: dark below lightness 128. Read before the program
    // sets a palette of its own.
    static ColorScheme platformScheme();

    // The portal's value as a scheme: 1 dark, 2 light, anything else none.
    static std::optional<ColorScheme> fromPortalValue(unsigned value);

    class Follower;

private:
    Appearance() = default;

    ColorScheme scheme_ = ColorScheme::light;
    std::shared_ptr<std::vector<std::pair<std::uint64_t, std::function<void(ColorScheme)>>>> observers_ =
        std::make_shared<std::vector<std::pair<std::uint64_t, std::function<void(ColorScheme)>>>>();
    std::uint64_t nextObserver_ = 1;
    Follower* follower_ = nullptr;  // a QObject child of the application
};

}  // namespace platform
