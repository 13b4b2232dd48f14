#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "facetta/ApplicationPreferences.h"
#include "facetta/CoreEvent.h"
#include "tavrin/ApplicationAlert.h"
#include "tavrin/ApplicationEngine.h"
#include "tavrin/UserInterfaceController.h"

namespace facetta {
class UIAnalitycsManagement;
}

namespace tavrin {

class ApplicationDesktop;
class ApplicationScreens;
class LocationLookup;
class Updater;

struct ApplicationControllerContext {
    std::shared_ptr<ApplicationEngine> engine;
    std::shared_ptr<ApplicationScreens> screens;
    std::shared_ptr<ApplicationDesktop> desktop;
    std::weak_ptr<facetta::UIAnalitycsManagement> analytics;
    // Called once per signed-in user: the location button reuses what it makes.
    std::function<std::shared_ptr<LocationLookup>()> makeLocationLookup;
    std::string buildNumber;
    // Optional: without it nothing is checked and the feeds stay the build's.
    std::shared_ptr<Updater> updater;
};

// The owner of the run: decides what the user sees at launch, moves the interface between
// loading, signed-in and signed-out as the account reports a user or none, turns presses of the
// connect controls into connects and disconnects, and pushes what the modules say into the
// interface. Everything but start() runs on the main queue.
class ApplicationController : public ApplicationEngineObserver,
                              public AlertShowing,
                              public UserInterfaceControllerDelegate,
                              public bedrune::Loggable<ApplicationController>,
                              public std::enable_shared_from_this<ApplicationController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "ApplicationController";
    // The first launch's onboarding waits for the welcome page to open.
    static constexpr std::chrono::seconds kOnboardingDelay{2};
    static constexpr std::chrono::seconds kLookAgainWhileUp{5};

    static std::shared_ptr<ApplicationController> create(ApplicationControllerContext context);
    ApplicationController(Private, ApplicationControllerContext context);

    // Once, on the analytics start's background queue: the version check, then the launch step on
    // the main queue.
    void start();

    // The interface's requests.
    void userInterfaceControllerDidRequest(const UserInterfaceRequest& request) override;
    void toggleConnection(facetta::CoreEvent::Source source);
    void signOut();
    void windowDidBecomeMain();
    void autoconnect();
    // The push handler asks for a fresh user.
    void refreshUser();
    // Before the program quits: an active or starting connection is ended without the
    // "disconnected" notification; `done` runs on the main queue once it is down, or at once.
    void prepareToQuit(std::function<void()> done);

    // True while a connection attempt is under way that the user did not end himself.
    bool shouldNotifyOnDisconnect() const { return watchedAttempt_.has_value(); }

    void showAlert(const ApplicationAlert& alert) override;

    void userAvailabilityDidChange(bool available) override;
    void applicationStateDidChange(tessary::ApplicationState state) override;
    void connectionStateDidChange(tessary::ConnectionState state, std::uint64_t attempt) override;
    void connectionWillReconnect() override;
    void killSwitchDidChange(bool enabled) override;
    void killSwitchDidFailToEnable() override;
    void qualitiesDidChange() override;
    void qualityDidChange(const std::string& identifier) override;
    void preferencesDidChange(const std::vector<settora::PreferenceKey>& keys) override;
    void networkDidChange() override;

private:
    // What a state of an attempt changed in the attempts and the tunnel.
    struct Transition {
        bool attemptEnded = false;
        bool tunnelEnded = false;
    };

    void checkVersion();
    void launch();
    void send(const facetta::CoreEvent& event) const;
    void setupLoadingState();
    void setupSignedInState();
    void setupSignedOutState();
    void askKeyringThenOfferSignIn();
    void updateConnectionState(tessary::ConnectionState state);
    Transition follow(tessary::ConnectionState state, std::uint64_t attempt);
    // The user ended every attempt heard of so far: by the connect control, by quitting, by
    // signing out, or by a change of protocol or location that replaces the tunnel.
    void endAttemptsHeardOf();
    void updateLocationButton();
    void updateQuality();
    void refreshPublicAddress();
    // What kept the last look-up from an answer may be gone: asks again after a failure.
    void lookAgainAfterFailure();
    void obtainUpdateLinks();
    void showNetworkAlert(const ApplicationAlert& alert);

    const ApplicationControllerContext context_;
    facetta::ApplicationPreferences applicationPreferences_;
    // Connection attempts by their numbers: the newest heard of, the one under way whose end is
    // announced, and the newest the user ended (ends of it and older ones are not announced).
    std::uint64_t newestAttempt_ = 0;
    std::optional<std::uint64_t> watchedAttempt_;
    std::optional<std::uint64_t> endedThrough_;
    // Whether the address shown may have come through a tunnel; a tunnel's end clears it.
    bool tunnelUp_ = false;
    // The newest public-address look-up: only its answer is shown, so that one asked for an
    // earlier state (before a tunnel ended, or came up) never replaces the address of the state
    // that holds now. After a failure it is asked again when its cause may be gone, once for
    // each such event: never by its own failure.
    enum class AddressLookup { asking, failed, answered };
    std::uint64_t addressLookups_ = 0;
    AddressLookup addressLookup_ = AddressLookup::answered;
    bool lookAgainOnFailure_ = false;
    // A failed look-up while a tunnel is up is asked once more, kLookAgainWhileUp later.
    bool lookedAgainWhileUp_ = false;
    // Each connection notice waits for the kill switch's answer, and answers can come back out of
    // order: a notice older than one already posted would replace the newer on the desktop.
    std::uint64_t noticesAsked_ = 0;
    std::uint64_t newestNoticePosted_ = 0;
    std::shared_ptr<LocationLookup> locationLookup_;
    // The keyring is asked about once, the first time the sign-in would be offered in a run that
    // has not reached the account.
    bool keyringAsked_ = false;
    bool isSignedOut_ = false;
    bool isNetworkAlertShown_ = false;
};

}  // namespace tavrin
