#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tessary/ConnectionState.h"

namespace facetta {
class QualityRepresentable;
}

namespace tavrin {

class AgreementController;
struct ApplicationAlert;

// How the interface starts: the window, only the status item (a login-item launch), or the
// first launch's onboarding.
enum class StartMode { regular, accessory, onboarding };

// What the location button shows.
struct LocationLabel {
    std::string title;
    std::optional<std::string> subtitle;
    QImage image;
    friend bool operator==(const LocationLabel&, const LocationLabel&) = default;
};

// The main screen's fields the program fills. Main queue only.
class MainScreenFields {
public:
    virtual ~MainScreenFields() = default;
    virtual void setupLocationButton(const LocationLabel& label) = 0;
    // None with hide true: no quality shown.
    virtual void setupQuality(std::shared_ptr<facetta::QualityRepresentable> quality, bool hide) = 0;
    virtual void setupIP(const std::string& address) = 0;
    virtual void setupKillSwitch(bool running) = 0;
    virtual void setOnline(bool online) = 0;
};

// What the application controller needs of the user interface: the screens of each state, the
// main screen's fields and the main window's alerts. Main queue only.
class ApplicationScreens : public virtual MainScreenFields {
public:
    virtual void start(StartMode mode) = 0;
    // The loading screen and the status item's loading menu.
    virtual void showLoading() = 0;
    // The signed-in wiring of the screens, view models and status item.
    virtual void showSignedIn() = 0;
    // The sign-in screens, the status item's signed-out menu, and the window.
    virtual void showSignedOut() = 0;
    virtual void update(tessary::ConnectionState state) = 0;

    // On the main window, brought forward first when hidden; `dismissed` runs once when the
    // alert goes away.
    virtual void presentAlert(const ApplicationAlert& alert, std::function<void()> dismissed) = 0;
    virtual std::shared_ptr<AgreementController> agreementController() const = 0;
};

// What the location button needs of the locations: made once per signed-in user.
class LocationLookup {
public:
    struct Region {
        std::string countryName;
        std::string name;
        std::string definition;
        QImage icon;
    };
    virtual ~LocationLookup() = default;
    virtual LocationLabel optimalLocation() const = 0;
    virtual std::optional<Region> region(const std::string& identifier) const = 0;
};

// What the application controller needs of the desktop: the login item, the connection
// notifications, the first launch's page and the activation policy. Main queue only.
class ApplicationDesktop {
public:
    virtual ~ApplicationDesktop() = default;
    virtual bool launchedByAgent() const = 0;
    // Whether a tray host shows the status icon.
    virtual bool hasStatusIcon() const = 0;
    virtual void addAgent() = 0;
    virtual void removeAgent() = 0;
    virtual void postConnectionNotification(bool connected, bool killSwitchOn) = 0;
    virtual void postKillSwitchFailureNotification() = 0;
    virtual void openThankYouPage() = 0;
    virtual void makeAccessory() = 0;
};

}  // namespace tavrin
