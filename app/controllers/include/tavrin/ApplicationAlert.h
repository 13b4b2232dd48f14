#pragma once

#include <string>

namespace tavrin {

// The alerts the program itself raises on the main window.
struct ApplicationAlert {
    enum class Kind {
        noInternetConnection,
        resetPassword,
        serviceUnreachable,
        keyringLocked,
        keyringMissing,
        killSwitchFailed
    };
    Kind kind = Kind::noInternetConnection;
    // The address the reset mail went to (resetPassword only).
    std::string email;

    static ApplicationAlert noInternetConnection() { return {Kind::noInternetConnection, {}}; }
    static ApplicationAlert serviceUnreachable() { return {Kind::serviceUnreachable, {}}; }
    static ApplicationAlert resetPassword(std::string email) {
        return {Kind::resetPassword, std::move(email)};
    }
    // The Secret Service that keeps the account stayed locked, or is not there.
    static ApplicationAlert keyringLocked() { return {Kind::keyringLocked, {}}; }
    static ApplicationAlert keyringMissing() { return {Kind::keyringMissing, {}}; }
    // The helper could not put the kill switch's block in place.
    static ApplicationAlert killSwitchFailed() { return {Kind::killSwitchFailed, {}}; }
    friend bool operator==(const ApplicationAlert&, const ApplicationAlert&) = default;
};

// Shows an alert on the main window, bringing the window forward first when it is hidden.
// Main queue only.
class AlertShowing {
public:
    virtual ~AlertShowing() = default;
    virtual void showAlert(const ApplicationAlert& alert) = 0;
};

}  // namespace tavrin
