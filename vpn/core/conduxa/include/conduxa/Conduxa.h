#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Callbackable.h"
#include "conduxa/ConfigurationLoaderProvider.h"
#include "conduxa/PublicKeyProviding.h"
#include "conduxa/VPNManagerProviding.h"
#include "conduxa/VPNRunner.h"
#include "gorvath/VPNServerSource.h"
#include "partola/VPNPreferences.h"
#include "partola/VPNProtocol.h"
#include "partola/VPNRecoverDelegate.h"
#include "partola/WantedTunnel.h"
#include "platform/base/RawValueEnumeration.h"
#include "tessary/Module.h"
#include "tessary/NetworkErrorHandler.h"
#include "tessary/VPNStatusObservee.h"

namespace conduxa {

// What the module is made from; every field is required.
struct ConduxaContext {
    std::shared_ptr<gorvath::VPNServerSource> gorvathProvider;
    std::shared_ptr<tessary::NetworkErrorHandler> networkErrorHandler;
    std::shared_ptr<VPNManagerProviding> managerProvider;
    std::shared_ptr<PublicKeyProviding> publicKeyProvider;
};

// The moments the module announces to its stage callbacks.
enum class ConduxaStage { stop, start };

constexpr std::string_view rawValue(ConduxaStage stage) { return stage == ConduxaStage::stop ? "stop" : "start"; }

}  // namespace conduxa

template <>
struct platform::RawValues<conduxa::ConduxaStage> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "Conduxa.Stage";
    static constexpr std::array allCases{conduxa::ConduxaStage::stop, conduxa::ConduxaStage::start};
};

namespace conduxa {

// The protocol-neutral VPN orchestrator of one signed-in user: connects to a region with a
// protocol by stopping the running back-end, loading the region's server and handing it with the
// protocol's back-end to its runner, whose status its observers see.
//
// Every start and every stop from outside is a new request; the steps of an overtaken start that
// have not run yet do nothing, so the last request wins. A back-end's recovery request is acted
// on only while the user's last request was a start, and only for the back-end in use (the rule
// in partola/WantedTunnel.h); the recovery's own stop is not the user's.
class Conduxa : public tessary::Module<Conduxa, ConduxaContext>,
                public bedrune::Callbackable<ConduxaStage>,
                public tessary::VPNStatusObservee,
                public partola::VPNRecoverDelegate,
                public std::enable_shared_from_this<Conduxa> {
public:
    using Context = ConduxaContext;
    using Stage = ConduxaStage;
    using Loggable<Conduxa>::log;

    static constexpr std::string_view kTypeName = "Conduxa";

    // A context without one of its fields is a programming error.
    static std::shared_ptr<Conduxa> create(Context context);

    // Attaches the protocol's back-end to the runner so that its status shows before any start.
    void setup(partola::VPNProtocol protocol);
    // Leaves every back-end without observers; stops nothing.
    void invalidate() override;

    void addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override;
    void removeObserver(const tessary::VPNStatusObserver* observer) override;

    const std::shared_ptr<VPNRunner>& runner() const { return runner_; }
    bool shouldEnableGuardDNS() const;
    void setShouldEnableGuardDNS(bool enabled);
    // The servers in use while connected: none otherwise.
    std::optional<std::vector<std::string>> currentAddresses() const;
    // The servers of the configuration loaded last: the one a start is under way for from its
    // start stage on, whatever the state.
    std::vector<std::string> loadedAddresses() const;

    void start(partola::VPNProtocol protocol, const std::string& region);
    // Runs the completion once the back-end has stopped, or at once without a back-end.
    void stop(std::function<void()> completion);
    void vpnRecoverable(partola::VPNRecoverable& recoverable, partola::RecoverAction whantsPerform) override;

    struct Private {
        explicit Private() = default;
    };
    Conduxa(Private, Context context);

private:
    enum class Request { start, stop };

    partola::VPNProtocol currentProtocol() const;
    partola::VPNPreferences preferences() const;
    const std::shared_ptr<VPNConfigurationLoader>& loader() const;
    // Takes the request's generation, then stops the running back-end through `stopStep`, at once
    // or, while a start hands its back-end to the runner, right after that.
    // A recovery's request (not `byUser`) is dropped, false, unless the user's last request was a
    // start; the check and the request are one step, so a user's stop is either seen or newer.
    bool beginRequest(Request request, bool byUser, std::function<void(std::uint64_t generation)> stopStep);
    void startRequest(partola::VPNProtocol protocol, const std::string& region, bool byUser);
    void stopRequest(std::function<void()> completion, bool byUser);
    bool isCurrent(std::uint64_t generation) const;
    bool claimHandover(std::uint64_t generation);
    void finishHandover();

    void stopRunner(std::function<void()> completion);
    void afterStop(partola::VPNProtocol protocol, const std::string& region, std::uint64_t generation);
    void afterLoad(partola::VPNProtocol protocol, const std::string& region, std::uint64_t generation, bool loaded);
    void handOver(partola::VPNProtocol protocol, const std::string& region, bool loaded);
    void overtaken(partola::VPNProtocol protocol, bool loaded);
    void attachOrDisconnect(partola::VPNProtocol protocol);
    void serverNotLoaded(partola::VPNProtocol protocol);

    const std::shared_ptr<VPNRunner> runner_;
    const ConfigurationLoaderProvider loaderProvider_;
    const std::shared_ptr<VPNManagerProviding> managerProvider_;

    mutable std::mutex mutex_;
    partola::VPNPreferences preferences_{false};
    partola::VPNProtocol currentProtocol_ = partola::VPNProtocol::ikev2;
    std::uint64_t generation_ = 0;
    Request lastRequest_ = Request::stop;
    // The user's own starts and stops, without the recoveries'.
    partola::WantedTunnel wanted_;
    bool handingOver_ = false;
    std::vector<std::function<void()>> deferredStops_;
};

}  // namespace conduxa
