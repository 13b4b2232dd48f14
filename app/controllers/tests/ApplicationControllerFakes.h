/*
 * Provides the fakes that stand in for the application controller's engine, screens, desktop,
 * location lookup and analytics in tests. Engine, screens and desktop write their calls to a
 * journal owned by the test, while details that are awkward as text go into separate vectors. The
 * engine answers from public fields that a test sets beforehand, or parks a completion for the
 * test to run later. None of them locks anything, so a test must not read what another thread may
 * still be writing.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facetta/CoreEvent.h"
#include "facetta/UIAnalitycsManagement.h"
#include "tavrin/AgreementController.h"
#include "tavrin/ApplicationAlert.h"
#include "tavrin/ApplicationEngine.h"
#include "tavrin/ApplicationScreens.h"

namespace tavrin::testing {

// One journal for every fake, so that tests read the order across them.
using Journal = std::vector<std::string>;

// The engine as a script: answers from its fields, holds the load's and disconnections'
// completions until the test runs them.
class FakeEngine : public ApplicationEngine {
public:
    // Holds the journal by reference, so the journal must outlive the engine.
    explicit FakeEngine(Journal& journal) : journal_(journal) {}

    bool user = true;
    // Loading does not set this. A test that wants a loaded engine sets it itself, usually before
    // running heldLoad; only invalidate changes it here.
    bool loaded = false;
    bool communicator = true;
    // Connecting and disconnecting leave the state as it is, so the test moves it by hand.
    tessary::ConnectionState state = tessary::ConnectionState::disconnected;
    // Default settings are present; reset the optional to act as an engine that has none.
    std::optional<ApplicationSettings> currentSettings = ApplicationSettings{};
    // Three answers are possible: on, off, or none when the state could not be told.
    std::optional<bool> killSwitch = false;
    KeyringAccess keyring = KeyringAccess::open;
    // Held until the test answers it.
    bool holdKeyring = false;
    // A single slot: a second unlock replaces the first completion, which is then never called.
    std::function<void(KeyringAccess)> heldKeyring;
    std::function<void(bool)> heldLoad;
    // A list and not a slot, so overlapping disconnections are all kept and can be ended one by
    // one.
    std::vector<std::function<void()>> heldDisconnects;
    bool holdKillSwitchAnswers = false;
    std::vector<std::function<void(std::optional<bool>)>> heldKillSwitchAnswers;
    // What the address look-up answers; none is a failed look-up. Held answers wait for the case.
    std::optional<std::string> publicAddress = "203.0.113.9";
    bool holdAddressAnswers = false;
    std::vector<std::function<void()>> heldAddressAnswers;
    std::function<void(std::optional<std::vector<std::string>>)> heldUpdateLinks;
    std::function<void(const platform::Error&)> networkErrorHandler;
    // Held weakly, so the fake does not keep the observer alive. A test locks it to play the
    // engine's events.
    std::weak_ptr<ApplicationEngineObserver> observer;
    std::weak_ptr<AgreementServiceDelegate> agreementDelegate;

    void setObserver(std::weak_ptr<ApplicationEngineObserver> value) override {
        journal_.push_back("engine.setObserver");
        observer = std::move(value);
    }
    void setNetworkErrorHandler(std::function<void(const platform::Error&)> handler) override {
        // Stored without a journal entry, so this call does not show up in the expected sequences.
        networkErrorHandler = std::move(handler);
    }
    void observeSignedInModules(bool observe) override {
        journal_.push_back(observe ? "engine.observe" : "engine.stopObserving");
    }
    bool hasUser() const override { return user; }
    void reloadUser() override { journal_.push_back("engine.reloadUser"); }
    void signOut() override { journal_.push_back("engine.signOut"); }
    void deviceAlive() override { journal_.push_back("engine.deviceAlive"); }
    void unlockKeyring(std::function<void(KeyringAccess)> completion) override {
        // The entry is written before the answer, because an immediate completion may add entries
        // of its own.
        journal_.push_back("engine.unlockKeyring");
        if (holdKeyring) {
            heldKeyring = std::move(completion);
            return;
        }
        completion(keyring);
    }
    bool isLoaded() const override { return loaded; }
    void load(std::function<void(bool)> completion) override {
        journal_.push_back("engine.load");
        // Loading is always held, so the test can look at the screens in between and then choose
        // success or failure.
        heldLoad = std::move(completion);
    }
    void invalidate() override {
        journal_.push_back("engine.invalidate");
        loaded = false;
    }
    std::optional<ApplicationSettings> settings() const override { return currentSettings; }
    std::shared_ptr<facetta::QualityRepresentable> quality(const std::string& identifier) const override {
        // A const method can still write here, because constness does not reach through the
        // reference member.
        journal_.push_back("engine.quality " + identifier);
        return nullptr;
    }
    bool hasConnectionCommunicator() const override { return communicator; }
    tessary::ConnectionState connectionState() const override { return state; }
    void connect() override { journal_.push_back("engine.connect"); }
    void disconnect(std::function<void()> completion) override {
        journal_.push_back("engine.disconnect");
        // Even an empty completion is stored, so a test that runs the list must know that the
        // caller passed one.
        heldDisconnects.push_back(std::move(completion));
    }
    void validateAutoconnect() override { journal_.push_back("engine.validateAutoconnect"); }
    void isKillSwitchEnabled(std::function<void(std::optional<bool>)> completion) override {
        // This question leaves no journal entry, whether it is answered at once or held.
        if (holdKillSwitchAnswers) {
            heldKillSwitchAnswers.push_back(std::move(completion));
            return;
        }
        completion(killSwitch);
    }
    void findIP(std::function<void(std::expected<std::string, platform::Error>)> completion) override {
        journal_.push_back("engine.findIP");
        // The address is copied when the look-up starts. Changing publicAddress afterwards affects
        // later look-ups only, so a test can hold two with different answers and run them in
        // either order.
        auto answer = [completion = std::move(completion), address = publicAddress] {
            if (address) return completion(*address);
            // Carries the domain and code that a URL request timeout has on Apple's platforms.
            completion(std::unexpected(platform::Error("NSURLErrorDomain", -1001, "The request timed out.")));
        };
        if (holdAddressAnswers) {
            heldAddressAnswers.push_back(std::move(answer));
            return;
        }
        answer();
    }
    void obtainUpdateLinks(std::function<void(std::optional<std::vector<std::string>>)> completion) override {
        journal_.push_back("engine.obtainUpdateLinks");
        // Held until the test calls it with links, or with none for a failed request.
        heldUpdateLinks = std::move(completion);
    }
    void setAgreementDelegate(std::weak_ptr<AgreementServiceDelegate> delegate) override {
        journal_.push_back("engine.setAgreementDelegate");
        agreementDelegate = std::move(delegate);
    }

private:
    Journal& journal_;
};

// Writes the order of calls to the journal and keeps labels, alerts and online changes as values.
// It shows nothing and calls nobody back by itself.
class RecordingScreens : public ApplicationScreens {
public:
    explicit RecordingScreens(Journal& journal) : journal_(journal) {}

    std::vector<LocationLabel> locationLabels;
    // Alerts are not in the journal. The dismissed handler is kept beside its alert, so a test can
    // run it to act as the user closing that alert; it may be empty.
    std::vector<std::pair<ApplicationAlert, std::function<void()>>> alerts;
    std::vector<bool> online;
    // A real controller without a sheet or status item, for tests that need to see it passed on to
    // the engine.
    std::shared_ptr<AgreementController> agreement = AgreementController::create();

    // The mode is written as its number, so reordering the enumeration changes the expected
    // entries.
    void start(StartMode mode) override { journal_.push_back("screens.start " + std::to_string(int(mode))); }
    void showLoading() override { journal_.push_back("screens.showLoading"); }
    void showSignedIn() override { journal_.push_back("screens.showSignedIn"); }
    void showSignedOut() override { journal_.push_back("screens.showSignedOut"); }
    void update(tessary::ConnectionState state) override {
        journal_.push_back("screens.update " + tessary::description(state));
    }
    void setupLocationButton(const LocationLabel& label) override {
        journal_.push_back("screens.setupLocationButton");
        locationLabels.push_back(label);
    }
    // The quality object is ignored and only its visibility recorded, which also suits the fake
    // engine's null answer.
    void setupQuality(std::shared_ptr<facetta::QualityRepresentable>, bool hide) override {
        journal_.push_back(std::string("screens.setupQuality ") + (hide ? "hidden" : "shown"));
    }
    void setupIP(const std::string& address) override { journal_.push_back("screens.setupIP " + address); }
    void setupKillSwitch(bool running) override {
        journal_.push_back(std::string("screens.setupKillSwitch ") + (running ? "on" : "off"));
    }
    // Kept out of the journal, so connectivity changes do not disturb the order a test compares.
    void setOnline(bool value) override { online.push_back(value); }
    void presentAlert(const ApplicationAlert& alert, std::function<void()> dismissed) override {
        alerts.emplace_back(alert, std::move(dismissed));
    }
    std::shared_ptr<AgreementController> agreementController() const override { return agreement; }

private:
    Journal& journal_;
};

class RecordingDesktop : public ApplicationDesktop {
public:
    explicit RecordingDesktop(Journal& journal) : journal_(journal) {}
    // The two flags script the answers to the queries below, which leave no entry.
    bool byAgent = false;
    bool statusIcon = true;
    // Pairs of connected and kill switch on, in the order posted. They are not in the journal,
    // unlike the kill switch failure.
    std::vector<std::pair<bool, bool>> notifications;

    bool launchedByAgent() const override { return byAgent; }
    bool hasStatusIcon() const override { return statusIcon; }
    void addAgent() override { journal_.push_back("desktop.addAgent"); }
    void removeAgent() override { journal_.push_back("desktop.removeAgent"); }
    void postConnectionNotification(bool connected, bool killSwitchOn) override {
        notifications.emplace_back(connected, killSwitchOn);
    }
    void postKillSwitchFailureNotification() override {
        journal_.push_back("desktop.postKillSwitchFailureNotification");
    }
    void openThankYouPage() override { journal_.push_back("desktop.openThankYouPage"); }
    void makeAccessory() override { journal_.push_back("desktop.makeAccessory"); }

private:
    Journal& journal_;
};

// A lookup without state that knows one region: "de" gives Germany and Frankfurt, and any other
// identifier gives none, which lets a test reach the unknown location path.
class CountingLookup : public LocationLookup {
public:
    LocationLabel optimalLocation() const override { return {"Optimal location", std::nullopt, {}}; }
    std::optional<Region> region(const std::string& identifier) const override {
        if (identifier != "de") return std::nullopt;
        return Region{"Germany", "Frankfurt", "Germany - Frankfurt", {}};
    }
};

class RecordingAnalytics : public facetta::UIAnalitycsManagement {
public:
    // Events are copied whole, so a test can check their contents as well as their order.
    void send(const facetta::CoreEvent& event) override { events.push_back(event); }
    // Trace messages are dropped, so only events count as analytics output.
    void trace(std::string_view) override {}
    std::vector<facetta::CoreEvent> events;
};

}  // namespace tavrin::testing
