/*
 * Drives the local proxy core through its life and tells observers each change of status. A start
 * goes to enabling, clears away the previous run, waits for the network and loads a server; the
 * answer then leads to a free port, a written document, a launched core and the desktop's proxy
 * switched on, and a delayed check declares it running. A disconnect can come between any two of
 * these steps, so the slow ones are followed by a fresh look at the status. The mutex guards the
 * status, the attempt, the last settings and a core generation, the number by which late callbacks
 * learn that their core has been replaced.
 */
#include "sorvex/ProxyModule.h"

#include <chrono>
#include <system_error>

#include "bedrune/Folder.h"
#include "helper/HelperControls.h"
#include "parlon/ServerAccess.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/error/Fatal.h"
#include "sorvex/ProxyConfigurationLoader.h"
#include "sorvex/ProxyPortMonitor.h"
#include "sorvex/ProxyPortSearch.h"
#include "sorvex/ProxyRunner.h"
#include "sorvex/ShadowsocksConfigurator.h"
#include "tessary/ConnectionAttempt.h"
#include "tessary/ReachabilityWaiter.h"

namespace sorvex {
namespace {

using tessary::ProxyStatus;

// Serves both directions: how long a launched core must last before it is declared running, and
// how long disabling lasts before stopped is told.
constexpr auto kConfirmationDelay = std::chrono::seconds(1);
constexpr int kNetworkChecks = 5;
constexpr int kNetworkRecheckMs = 1000;

ProxyModule::Parts realParts() {
    const auto runner = ProxyRunner::create();
    // The executable and document are looked up at each call, not once here. Without either of
    // them there is no OwnCore, and the search then signals no process.
    const auto search = std::make_shared<ProxyPortSearch>(
        std::make_shared<ProxyPortIterator>(), [runner]() -> std::optional<OwnCore> {
            const auto core = runner->corePath();
            const auto folder = bedrune::Folder::applicationDataDirectory();
            if (!core || !folder) return std::nullopt;
            return OwnCore{.executable = *core, .document = *folder / ShadowsocksConfigurator::kFileName};
        });
    return {.runner = runner,
            .findUsablePort = [search] { return search->findUsablePort(); },
            .makeConfigurator = [] { return std::make_unique<ShadowsocksConfigurator>(); }};
}

}  // namespace

std::shared_ptr<ProxyModule> ProxyModule::create(Context context) { return create(std::move(context), realParts()); }

std::shared_ptr<ProxyModule> ProxyModule::create(Context context, Parts parts) {
    if (!context.serverAccessor) platform::fatal("ProxyModule: the context's serverAccessor is missing");
    if (!context.networkErrorHandler) platform::fatal("ProxyModule: the context's networkErrorHandler is missing");
    auto module = std::make_shared<ProxyModule>(Private{}, std::move(context), std::move(parts));
    // The handler is set here and not in the constructor, because weak_from_this is still empty
    // there. It holds the module weakly since the module owns the monitor, and a strong pointer
    // would keep both alive for good.
    const std::weak_ptr<ProxyModule> weakModule = module;
    module->portMonitor_->setStatusHandler([weakModule](bool isCoreHolding) {
        if (const auto self = weakModule.lock()) self->portMonitorDidReport(isCoreHolding);
    });
    return module;
}

ProxyModule::ProxyModule(Private, Context context, Parts parts)
    : runner_(std::move(parts.runner)),
      findUsablePort_(std::move(parts.findUsablePort)),
      makeConfigurator_(std::move(parts.makeConfigurator)),
      configurationLoader_(ProxyConfigurationLoader::create(std::move(context.serverAccessor),
                                                            std::move(context.networkErrorHandler))),
      portMonitor_(std::make_shared<ProxyPortMonitor>()) {}

// The control is dropped last, since the clean-up inside disconnect needs it to switch the system
// proxy off.
void ProxyModule::invalidate() {
    disconnect(nullptr);
    setProxyControl({});
}

void ProxyModule::addObserver(std::weak_ptr<ProxyStatusObserver> observer,
                              std::shared_ptr<platform::DispatchQueue> queue) {
    observiationHandler_.addObserver(std::move(observer), std::move(queue));
}

void ProxyModule::removeObserver(const ProxyStatusObserver* observer) { observiationHandler_.removeObserver(observer); }

tessary::ProxyStatus ProxyModule::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

bool ProxyModule::statusIs(tessary::ProxyStatus status) const { return this->status() == status; }

// Held weakly, so the result is null once its owner lets go; callers test it before each use.
std::shared_ptr<helper::ProxyControl> ProxyModule::proxyControl() const {
    std::lock_guard lock(mutex_);
    return proxyControl_.lock();
}

void ProxyModule::setProxyControl(std::weak_ptr<helper::ProxyControl> proxyControl) {
    std::lock_guard lock(mutex_);
    proxyControl_ = std::move(proxyControl);
}

std::optional<std::pair<ProxyProtocol, std::string>> ProxyModule::lastSettings() const {
    std::lock_guard lock(mutex_);
    return lastSettings_;
}

// Repeating the present status is silent, unless newAttempt is set: a start made while already
// enabling still gets its own attempt number and its own notice.
void ProxyModule::setStatus(tessary::ProxyStatus status, bool newAttempt) {
    // Held until the notice is handed over, so two threads changing the status cannot queue their
    // notices in the opposite order. The inner mutex is released earlier, so status() does not
    // wait on the notifying.
    std::lock_guard order(notifyOrder_);
    std::uint64_t attempt = 0;
    {
        std::lock_guard lock(mutex_);
        if (newAttempt) {
            attempt_ = tessary::nextConnectionAttempt();
        } else if (status_ == status) {
            return;
        }
        status_ = status;
        attempt = attempt_;
    }
    // Each change is told with its own value and attempt, in the order of the changes: read when
    // the notice runs, a start's enabling could be told as the attempt after it.
    const std::weak_ptr<ProxyModule> weakSelf = weak_from_this();
    observiationHandler_.notify([weakSelf, status, attempt](ProxyStatusObserver& observer) {
        if (weakSelf.lock()) observer.proxyAttemptStatusDidChange(status, attempt);
    });
}

// The generation moves before the core is ended, so its termination callback already finds itself
// outdated. A core launched as generation 7 reports 7, sees 8 and returns without stopping the
// module. The mutex is released first because that callback locks it too.
void ProxyModule::dropCore() {
    {
        std::lock_guard lock(mutex_);
        ++coreGeneration_;
    }
    runner_->terminateCore();
    // The document holds the password: it goes with the core.
    removeDocument();
}

// A fresh configurator is made just to ask for the path, which does not depend on the
// configuration it holds. The error code keeps a failed removal from throwing, and a file that is
// already gone is no error.
void ProxyModule::removeDocument() {
    if (const auto document = makeConfigurator_()->configurationFileURL()) {
        std::error_code ignored;
        std::filesystem::remove(*document, ignored);
    }
}

// Brings the module back to nothing running, and may be called when nothing is. It leaves the
// status alone, so the caller sets that, and it clears lastSettings_, so a start must store its
// settings afterwards.
void ProxyModule::cleanUp() {
    portMonitor_->stopMonitoring();
    dropCore();
    // The loader keeps the identifier after the answer, so this may name a request that has
    // already finished.
    if (const auto request = configurationLoader_->requestIdentifier()) {
        configurationLoader_->serverAccessor()->cancel(*request);
    }
    if (const auto control = proxyControl()) control->disableSystemProxy();
    std::lock_guard lock(mutex_);
    lastSettings_.reset();
}

// Enabling is set before the clean-up, with a new attempt even if a start is already under way.
// The server's answer continues the work in didLoadProxyServer.
void ProxyModule::start(ProxyProtocol protocol, const std::string& region) {
    setStatus(ProxyStatus::enabling, true);
    cleanUp();
    {
        std::lock_guard lock(mutex_);
        lastSettings_.emplace(protocol, region);
    }
    log("Start wait");
    tessary::ReachabilityWaiter::wait(kNetworkChecks, kNetworkRecheckMs);
    // A disconnect during the wait leaves the status at disabling or stopped, and no server is
    // then asked for. Nothing is taken back from the wait itself, so the load goes ahead whether
    // or not the network was found.
    const bool enabling = statusIs(ProxyStatus::enabling);
    log(std::string("Stop wait Enabling:") + (enabling ? "true" : "false"));
    if (!enabling) {
        setStatus(ProxyStatus::stopped);
        return;
    }
    const std::weak_ptr<ProxyModule> weakSelf = weak_from_this();
    configurationLoader_->load(region, [weakSelf](bool succeeded) {
        if (const auto self = weakSelf.lock()) self->didLoadProxyServer(succeeded);
    });
}

// Continues a start once the server is known. Looking for a port and writing the document take
// time, so the status is read again around them, and an early exit ends in stopped.
void ProxyModule::didLoadProxyServer(bool succeeded) {
    const auto stop = [this] { setStatus(ProxyStatus::stopped); };
    const auto server = configurationLoader_->currentServer();
    // Both tests are needed: after a failed load the loader still holds the record of an earlier
    // success.
    if (!succeeded || !server) return stop();
    if (!statusIs(ProxyStatus::enabling)) return stop();
    const auto port = findUsablePort_();
    if (!port) return stop();
    if (!statusIs(ProxyStatus::enabling)) return stop();
    auto configurator = makeConfigurator_();
    if (!statusIs(ProxyStatus::enabling)) return stop();
    const auto document = configurator->setConfiguration(ProxyConfiguration(*server, *port));
    configurator.reset();
    if (!document) {
        log("Cannot write the proxy configuration: " + document.error().description());
        return stop();
    }
    if (!statusIs(ProxyStatus::enabling)) {
        // The clean-up of a disconnect may have come before the writing: the password goes.
        removeDocument();
        return stop();
    }

    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Taken before the launch because the termination handler carries it. A core that ends at
        // once must already match, or its end would be ignored.
        generation = ++coreGeneration_;
    }
    const std::weak_ptr<ProxyModule> weakSelf = weak_from_this();
    const bool launched = runner_->run(document->string(), [weakSelf, generation](std::int32_t status) {
        if (const auto self = weakSelf.lock()) self->coreDidTerminate(generation, status);
    });
    // A true from run means only that the core was launched, so one that has already ended is
    // caught by asking again. If coreDidTerminate dealt with it first, the second stopped is
    // silent.
    if (!launched || !runner_->isCoreRunning()) {
        // Never declared running: the system proxy stays off and no confirmation comes.
        log(launched ? "The proxy core stopped at its start" : "The proxy core could not be started");
        dropCore();
        return stop();
    }
    // The status alone is not enough: after a disconnect and a new start it reads enabling again,
    // but the generation has moved on. Both are read under one lock so that they belong together.
    const auto stillCurrent = [&] {
        std::lock_guard lock(mutex_);
        return status_ == ProxyStatus::enabling && coreGeneration_ == generation;
    };
    // A disconnect may have come while the core started: the core does not outlive it.
    if (!stillCurrent()) {
        dropCore();
        return stop();
    }
    // The desktop is pointed at the port only now, with the core up. Without a control the core
    // still runs, and the rest of the start goes on.
    if (const auto control = proxyControl()) {
        control->enableSystemProxy(*port);
        // A disconnect between the check and the switch finds the proxy off before it was on.
        if (!stillCurrent()) control->disableSystemProxy();
    }
    // Unlike the other callbacks this one holds the module strongly, so the module lives at least
    // until the check is done.
    platform::DispatchQueue::global()->asyncAfter(
        kConfirmationDelay,
        [self = shared_from_this(), port = *port, generation] { self->completeEnabling(port, generation); });
}

// Decides a start one delay after the launch. A core that died in between went through dropCore,
// which moved the generation, so running is not announced for it. A disconnect found under way is
// finished here, and its own later step then changes nothing but still calls its completion.
void ProxyModule::completeEnabling(std::uint16_t port, std::uint64_t generation) {
    ProxyStatus found;
    bool ownCore = false;
    {
        std::lock_guard lock(mutex_);
        found = status_;
        ownCore = coreGeneration_ == generation;
    }
    // A later start (or the end of this core) replaced the core: enabling now belongs to that start.
    if (found == ProxyStatus::enabling && ownCore) {
        setStatus(ProxyStatus::running);
        portMonitor_->startMonitoring(port);
    } else if (found == ProxyStatus::disabling) {
        cleanUp();
        setStatus(ProxyStatus::stopped);
    }
}

void ProxyModule::coreDidTerminate(std::uint64_t generation, std::int32_t status) {
    log("Terminate: " + std::to_string(status));
    {
        std::lock_guard lock(mutex_);
        // A core dropped before (or replaced by a later start) no longer speaks for the module.
        if (generation != coreGeneration_) return;
    }
    // An end the module did not ask for, whatever its status: the desktop's proxy must not point
    // at a port nobody serves.
    if (const auto control = proxyControl()) control->disableSystemProxy();
    // The core is already gone, but this also forgets its command, removes the document and moves
    // the generation, so a pending completeEnabling does not declare it running.
    dropCore();
    setStatus(ProxyStatus::stopped);
}

// When already stopped, the clean-up still runs and the completion is called before this returns.
// Otherwise the completion comes one delay later, from the global queue.
void ProxyModule::disconnect(std::function<void()> completion) {
    if (statusIs(ProxyStatus::stopped)) {
        cleanUp();
        if (completion) completion();
        return;
    }
    // Set before the clean-up, so a start at work on another thread sees it at its next check and
    // gives up.
    setStatus(ProxyStatus::disabling);
    cleanUp();
    platform::DispatchQueue::global()->asyncAfter(
        kConfirmationDelay,
        [self = shared_from_this(), completion = std::move(completion)] { self->completeDisabling(completion); });
}

void ProxyModule::completeDisabling(const std::function<void()>& completion) {
    setStatus(ProxyStatus::stopped);
    if (completion) completion();
}

void ProxyModule::portMonitorDidReport(bool isCoreHolding) {
    if (!isCoreHolding) return;
    // This is a copy, and it has to be: start takes the region by reference and its clean-up
    // resets lastSettings_ before storing the region again.
    if (const auto settings = lastSettings()) {
        start(settings->first, settings->second);
    } else {
        disconnect(nullptr);
    }
}

}  // namespace sorvex
