/*
 * Turns start and stop requests into a chain: stop the back-end in use, load a server for the
 * region, then hand that server to the protocol's back-end. Accepted requests raise `generation_`,
 * and the later steps compare their own number with it, so an overtaken request gives way to the
 * newer one. The runner holds the back-end in use and carries its status to the observers, while
 * the loader keeps the server. `mutex_` guards the request state, the protocol and the
 * preferences, and is released before the runner, the loader or a back-end is called.
 */
#include "conduxa/Conduxa.h"

#include <utility>

#include "partola/VPNRecoverable.h"
#include "platform/describe/Describe.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/error/Fatal.h"
#include "tessary/ExceptionTrackingContainer.h"
#include "tessary/ReachabilityWaiter.h"

namespace conduxa {

namespace {

// Checked in this order; the application always fills all four.
void requireFields(const ConduxaContext& context) {
    if (!context.managerProvider) platform::fatal("Conduxa needs the context's managerProvider");
    if (!context.gorvathProvider) platform::fatal("Conduxa needs the context's gorvathProvider");
    if (!context.networkErrorHandler) platform::fatal("Conduxa needs the context's networkErrorHandler");
    if (!context.publicKeyProvider) platform::fatal("Conduxa needs the context's publicKeyProvider");
}

void breadcrumb(const std::string& text, const std::optional<tessary::ErrorsTracking::Data>& data = std::nullopt) {
    tessary::ExceptionTrackingContainer::addInfo(text, tessary::EventCategory::vpn, data);
}

// Ends the WireGuard session on its server; a session left open there is worth a log line.
void stopWireguardServer(gorvath::VPNServerSource& source) {
    source.stopWireguardServer([](std::expected<bool, platform::Error> stopped) {
        if (!stopped) Conduxa::log("Stop WireGuard server failed: " + platform::describe(stopped.error()));
    });
}

}  // namespace

std::shared_ptr<Conduxa> Conduxa::create(Context context) {
    // Has to come before construction: the constructor passes these pointers on, and later methods
    // dereference them without a test.
    requireFields(context);
    return std::make_shared<Conduxa>(Private{}, std::move(context));
}

Conduxa::Conduxa(Private, Context context)
    : Callbackable(platform::DispatchQueue::serial("Stage handling queue")),
      runner_(VPNRunner::create()),
      loaderProvider_(VPNConfigurationLoader::create(context.gorvathProvider, context.networkErrorHandler),
                      context.publicKeyProvider),
      managerProvider_(context.managerProvider) {
    log("init(context:), conduxa::ConduxaContext");
}

void Conduxa::setup(partola::VPNProtocol protocol) {
    {
        std::lock_guard lock(mutex_);
        currentProtocol_ = protocol;
    }
    // Attaching starts no tunnel: it listens to the back-end and asks for its status, so observers
    // can learn of a tunnel that is already up.
    if (const auto backend = managerProvider_->manager(protocol)) {
        runner_->attach(backend);
    } else {
        runner_->setStatus(tessary::VPNStatus::disconnected);
    }
}

void Conduxa::invalidate() {
    for (const auto protocol : platform::allCases<partola::VPNProtocol>()) {
        if (const auto backend = managerProvider_->manager(protocol)) backend->removeAllObservers();
    }
}

void Conduxa::addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                          std::shared_ptr<platform::DispatchQueue> queue) {
    runner_->addObserver(std::move(observer), std::move(queue));
}

void Conduxa::removeObserver(const tessary::VPNStatusObserver* observer) { runner_->removeObserver(observer); }

bool Conduxa::shouldEnableGuardDNS() const { return preferences().shouldEnableGuardDNS; }

void Conduxa::setShouldEnableGuardDNS(bool enabled) {
    std::lock_guard lock(mutex_);
    preferences_.shouldEnableGuardDNS = enabled;
}

std::optional<std::vector<std::string>> Conduxa::currentAddresses() const {
    // Null means not connected, while an empty list means connected with no address known.
    if (runner_->status() != tessary::VPNStatus::connected) return std::nullopt;
    return loader()->addresses();
}

std::vector<std::string> Conduxa::loadedAddresses() const { return loader()->addresses(); }

partola::VPNProtocol Conduxa::currentProtocol() const {
    std::lock_guard lock(mutex_);
    return currentProtocol_;
}

partola::VPNPreferences Conduxa::preferences() const {
    std::lock_guard lock(mutex_);
    return preferences_;
}

// Every use of the loader first brings its protocol up to the module's.
const std::shared_ptr<VPNConfigurationLoader>& Conduxa::loader() const { return loaderProvider_.loader(currentProtocol()); }

// Numbers the request and runs its stop step, at once or after a hand-over under way. For example,
// if start 7 is being handed over when a stop arrives, the stop becomes 8 and waits in
// `deferredStops_`; `finishHandover` then runs it against the back-end that 7 started. False means
// refused; true means taken, even if the step still waits.
bool Conduxa::beginRequest(Request request, bool byUser, std::function<void(std::uint64_t)> stopStep) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // A request not made by the user needs a ticket from `wanted_`. The refusal comes before
        // the number is raised, so it does not overtake the request under way.
        if (!byUser && !wanted_.ticket()) return false;
        if (byUser && request == Request::start) wanted_.start();
        if (byUser && request == Request::stop) wanted_.stop();
        lastRequest_ = request;
        generation = ++generation_;
        if (handingOver_) {
            deferredStops_.push_back([stopStep = std::move(stopStep), generation] { stopStep(generation); });
            return true;
        }
    }
    // Outside the lock, since the step takes `mutex_` again to read the protocol.
    stopStep(generation);
    return true;
}

bool Conduxa::isCurrent(std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    return generation_ == generation;
}

// Checks the number and sets the flag under one lock. Between two separate locks a newer stop
// could slip in, find no hand-over and run its step before the back-end starts.
bool Conduxa::claimHandover(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (generation_ != generation) return false;
    handingOver_ = true;
    return true;
}

// Clears the flag and takes the waiting steps in one locked section, so a request either lands in
// the list taken here or sees the flag cleared and runs its own step. The steps run in order of
// arrival, after the lock is released.
void Conduxa::finishHandover() {
    std::vector<std::function<void()>> deferred;
    {
        std::lock_guard lock(mutex_);
        handingOver_ = false;
        deferred.swap(deferredStops_);
    }
    for (const auto& stopStep : deferred) stopStep();
}

void Conduxa::stop(std::function<void()> completion) { stopRequest(std::move(completion), true); }

void Conduxa::stopRequest(std::function<void()> completion, bool byUser) {
    beginRequest(Request::stop, byUser, [this, completion = std::move(completion)](std::uint64_t) mutable {
        stopRunner(std::move(completion));
    });
}

void Conduxa::stopRunner(std::function<void()> completion) {
    // Called for its side effect: it brings the loader's protocol up to date, which for WireGuard
    // reads the public key.
    loader();
    callback(Stage::stop);
    if (const auto backend = runner_->manager()) {
        backend->stop(std::move(completion));
        return;
    }
    // With no back-end to stop, the completion runs before this method returns.
    if (completion) completion();
}

void Conduxa::start(partola::VPNProtocol protocol, const std::string& region) {
    startRequest(protocol, region, true);
}

void Conduxa::startRequest(partola::VPNProtocol protocol, const std::string& region, bool byUser) {
    beginRequest(Request::start, byUser, [this, protocol, region](std::uint64_t generation) {
        {
            std::lock_guard lock(mutex_);
            // Set before `stopRunner`, whose call to `loader` already uses it. While a hand-over
            // holds this step back, the previous protocol stays in place.
            currentProtocol_ = protocol;
        }
        log("runner conduxa::VPNRunner");
        stopRunner([self = shared_from_this(), protocol, region, generation] { self->afterStop(protocol, region, generation); });
    });
}

void Conduxa::afterStop(partola::VPNProtocol protocol, const std::string& region, std::uint64_t generation) {
    // A newer request may have come while the back-end was stopping; that one has its own stop
    // step and goes on from there.
    if (!isCurrent(generation)) return;
    tessary::ReachabilityWaiter::wait(5, 200);
    // Comes before the load, so that observers see connecting while the server is being fetched
    // and late reports of the stopped back-end are dropped.
    runner_->prepare();
    const auto weak = weak_from_this();
    loader()->loadServer(
        region,
        [weak, generation] {
            const auto self = weak.lock();
            return self && self->isCurrent(generation);
        },
        [weak, protocol, region, generation](bool loaded) {
            if (const auto self = weak.lock()) self->afterLoad(protocol, region, generation, loaded);
        });
}

void Conduxa::afterLoad(partola::VPNProtocol protocol, const std::string& region, std::uint64_t generation,
                        bool loaded) {
    log("Loaded for " + region + " " + partola::description(protocol));
    if (!claimHandover(generation)) {
        overtaken(protocol, loaded);
        return;
    }
    handOver(protocol, region, loaded);
    finishHandover();
}

// From the last check of the request to the back-end's start, a newer request's stop waits (see
// `beginRequest`): run before the back-end starts, it would stop the old one and leave this one
// running after it.
void Conduxa::handOver(partola::VPNProtocol protocol, const std::string& region, bool loaded) {
    if (!loaded) {
        serverNotLoaded(protocol);
        return;
    }
    // Numbers grow with each request, so one that could still claim the hand-over was also current
    // when the answer arrived, and the loader kept its server.
    const auto server = loader()->currentServer();
    if (!server) {
        serverNotLoaded(protocol);
        return;
    }
    breadcrumb("Start Connection", tessary::ErrorsTracking::Data{{"region", region},
                                                                 {"protocol", std::string(partola::rawValue(protocol))}});
    log("Start Connection");
    callback(Stage::start);

    const auto backend = managerProvider_->manager(protocol);
    if (!backend) {
        log("MANAGER IS EMPTY");
        runner_->setStatus(tessary::VPNStatus::disconnected);
        return;
    }
    if (const auto recoverable = std::dynamic_pointer_cast<partola::VPNRecoverable>(backend)) {
        recoverable->setRecoverDelegate(weak_from_this());
    }
    // Registered before `run`, so that the handlers are in place when the back-end starts.
    backend->on(tessary::VPNStatus::connecting,
                [self = shared_from_this(), protocol] { self->managerProvider_->stopManagers(protocol); });
    if (protocol == partola::VPNProtocol::wireguard) {
        backend->on(tessary::VPNStatus::disconnected,
                    [self = shared_from_this()] { stopWireguardServer(*self->loader()->gorvathProvider()); });
    }
    log("Run");
    if (!runner_->run(backend, *server, preferences(), region)) {
        breadcrumb("Start Failed");
        log("Run Failed");
    }
}

// A newer start owns the runner; after a newer stop the observers should leave `connecting` for the
// back-end's real status, and a WireGuard session this load opened has nobody left to end it.
void Conduxa::overtaken(partola::VPNProtocol protocol, bool loaded) {
    {
        std::lock_guard lock(mutex_);
        // If start 7 is overtaken by start 8, number 8 reports for itself; if stop 8 overtook it,
        // the steps below replace the `connecting` that 7 reported.
        if (lastRequest_ == Request::start) return;
    }
    attachOrDisconnect(protocol);
    if (loaded && protocol == partola::VPNProtocol::wireguard) {
        stopWireguardServer(*loaderProvider_.loader(protocol)->gorvathProvider());
    }
}

void Conduxa::serverNotLoaded(partola::VPNProtocol protocol) {
    breadcrumb("Server Not Loaded");
    attachOrDisconnect(protocol);
}

// Leaves the status to the protocol's back-end, or to disconnected when there is none, so that a
// start that goes no further does not stay at connecting.
void Conduxa::attachOrDisconnect(partola::VPNProtocol protocol) {
    if (const auto backend = managerProvider_->manager(protocol)) {
        runner_->attach(backend);
        return;
    }
    log("MANAGER IS EMPTY");
    runner_->setStatus(tessary::VPNStatus::disconnected);
}

// Only while the back-end in use is one that recovers: a request that reaches the module while
// another protocol's back-end runs would stop or restart the wrong tunnel.
void Conduxa::vpnRecoverable(partola::VPNRecoverable&, partola::RecoverAction whantsPerform) {
    if (!std::dynamic_pointer_cast<partola::VPNRecoverable>(runner_->manager())) return;
    if (whantsPerform == partola::RecoverAction::disconnect) {
        stopRequest(nullptr, false);
        return;
    }
    const auto server = loader()->currentServer();
    if (!server) return;
    // The record holds its protocol as text; a value that matches no known protocol gives no
    // restart.
    const auto protocol = platform::fromRaw<partola::VPNProtocol>(server->protocol);
    if (!protocol) return;
    if (const auto restart = loader()->currentServer()) startRequest(*protocol, restart->region, false);
}

}  // namespace conduxa
