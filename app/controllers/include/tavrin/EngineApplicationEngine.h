/*
 * Adapts the engine container to the ApplicationEngine interface, so the application controller
 * can run a session without touching the modules. Calls go in through the overrides, and results
 * come back through completions or the observer. The controller sets the observer and error
 * handler first, loads the modules for a user, and then turns on observation of the signed-in
 * modules. At sign-out it turns that off before calling invalidate().
 */
#pragma once

#include <memory>
#include <mutex>

#include "bedrune/Loggable.h"
#include "tavrin/ApplicationEngine.h"

namespace bedrune {
class ObservationToken;
class ReachabilityService;
}  // namespace bedrune

namespace tavrin {

class EngineContainer;

// The engine container as the application controller sees it: every module notice is relayed on
// the main queue.
class EngineApplicationEngine : public ApplicationEngine,
                                public bedrune::Loggable<EngineApplicationEngine>,
                                public std::enable_shared_from_this<EngineApplicationEngine> {
    // std::make_shared needs a public constructor, so this tag guards it: outside code cannot name
    // the type, and the explicit constructor rejects a bare {}.
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "EngineApplicationEngine";

    static std::shared_ptr<EngineApplicationEngine> create(std::shared_ptr<EngineContainer> engine);
    EngineApplicationEngine(Private, std::shared_ptr<EngineContainer> engine);
    ~EngineApplicationEngine() override;

    void setObserver(std::weak_ptr<ApplicationEngineObserver> observer) override;
    void setNetworkErrorHandler(std::function<void(const platform::Error&)> handler) override;
    void observeSignedInModules(bool observe) override;
    bool hasUser() const override;
    void reloadUser() override;
    void signOut() override;
    void deviceAlive() override;
    void unlockKeyring(std::function<void(KeyringAccess)> completion) override;
    bool isLoaded() const override;
    void load(std::function<void(bool)> completion) override;
    void invalidate() override;
    std::optional<ApplicationSettings> settings() const override;
    std::shared_ptr<facetta::QualityRepresentable> quality(const std::string& identifier) const override;
    bool hasConnectionCommunicator() const override;
    tessary::ConnectionState connectionState() const override;
    void connect() override;
    // Quitting while connected waits for this completion, up to the delegate's time limit, so a
    // path that drops it delays the exit.
    void disconnect(std::function<void()> completion) override;
    void validateAutoconnect() override;
    // On an empty optional the controller posts no connection notification for that state change.
    void isKillSwitchEnabled(std::function<void(std::optional<bool>)> completion) override;
    void findIP(std::function<void(std::expected<std::string, platform::Error>)> completion) override;
    void obtainUpdateLinks(std::function<void(std::optional<std::vector<std::string>>)> completion) override;
    void setAgreementDelegate(std::weak_ptr<AgreementServiceDelegate> delegate) override;

    const std::shared_ptr<EngineContainer>& engine() const { return engine_; }

private:
    class Relay;

    // Both pointers are fixed at construction, so they can be read from several threads without a
    // lock.
    const std::shared_ptr<EngineContainer> engine_;
    const std::shared_ptr<Relay> relay_;
    std::shared_ptr<bedrune::ObservationToken> userToken_;
    std::shared_ptr<bedrune::ObservationToken> availabilityToken_;
    // Watches the network while the signed-in modules are observed; made for each watch, on the
    // main queue.
    std::shared_ptr<bedrune::ReachabilityService> network_;
    std::shared_ptr<bedrune::ObservationToken> networkToken_;
};

}  // namespace tavrin
