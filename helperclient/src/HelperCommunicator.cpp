/*
 * Sends tunnel, DNS, proxy and kill-switch commands to the helper over a proxy from the Blesser,
 * and turns its replies and callbacks into one stored VPN status plus messages for log observers.
 * One-way commands expect no reply, queried ones complete at most once, and status refreshes feed
 * their reply to setVPNStatus. The helper's own status events end there too: it stores the value,
 * notifies observers, then runs the closures waiting for that status. mutex_ guards the status and
 * the Blesser, while openVPNStopsMutex_ guards the queue of OpenVPN stops still awaiting their
 * disconnected event.
 */
#include "helper/HelperCommunicator.h"

#include <atomic>

#include "helper/protocol/Selectors.h"
#include "platform/base/RawValueEnumeration.h"
#include "platform/describe/Describe.h"
#include "platform/dispatch/DispatchQueue.h"

namespace helper {

namespace {

namespace commands = protocol::commands;
using Json = nlohmann::ordered_json;
using tessary::VPNStatus;

constexpr std::string_view kWireguardBanner = "\n---------- WIREGUARD EVENT: ----------\n\n";
constexpr std::string_view kOpenVPNBanner = "\n---------- OPENVPN EVENT: ----------\n";

// A number outside 0 to 4 gives no status, and both callers then leave the stored one unchanged.
std::optional<VPNStatus> wireguardStatus(std::int64_t number) {
    switch (number) {
        case 0:
            return VPNStatus::disconnected;
        case 1:
            return VPNStatus::connected;
        case 2:
            return VPNStatus::connecting;
        case 3:
            return VPNStatus::reasserting;
        case 4:
            return VPNStatus::disconnecting;
        default:
            return std::nullopt;
    }
}

// Changes ASCII letters only and so does not depend on the locale: "CONNECTED" becomes
// "connected", and bytes outside A to Z pass through.
std::string lowercased(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Lets a reply handler and an error handler share one completion. exchange returns the previous
// value, so just the first call sees false, even when two threads arrive together. The flag sits
// behind a shared_ptr because std::function copies its target, and every copy must see the same
// flag. An empty completion is accepted and ignored.
template <class Value>
std::function<void(Value)> onceAnswer(std::function<void(Value)> completion) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    return [done, completion = std::move(completion)](Value value) {
        if (!done->exchange(true) && completion) completion(std::move(value));
    };
}

}  // namespace

// Keeps a log entry on one line by writing line breaks as visible escapes. Existing backslashes
// are not doubled, so the result is for reading and cannot be turned back exactly.
std::string oneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else {
            line += c;
        }
    }
    return line;
}

// Instances have to be owned by a shared_ptr, since blesser() calls shared_from_this and the
// handlers hold weak_from_this.
std::shared_ptr<HelperCommunicator> HelperCommunicator::create(std::string targetBundleIdentifier,
                                                               HelperLocations locations) {
    return std::make_shared<HelperCommunicator>(Private(), std::move(targetBundleIdentifier), std::move(locations));
}

HelperCommunicator::HelperCommunicator(Private, std::string targetBundleIdentifier, HelperLocations locations)
    : Callbackable(platform::DispatchQueue::serial(std::string(kStatusQueueLabel))),
      targetBundleIdentifier_(std::move(targetBundleIdentifier)),
      locations_(std::move(locations)) {}

std::shared_ptr<Blesser> HelperCommunicator::blesser() {
    // Held across the creation, so two threads making the first call cannot build two Blessers.
    // This cannot move to the constructor, where shared_from_this does not work yet. The Blesser
    // gets weak pointers back to this object, because owning ones would form a cycle with
    // blesser_.
    std::lock_guard lock(mutex_);
    if (!blesser_) {
        const auto self = shared_from_this();
        blesser_ = Blesser::create(std::weak_ptr<ApplicationProtocol>(self), std::weak_ptr<BlesserDelegate>(self),
                                   targetBundleIdentifier_, locations_);
    }
    return blesser_;
}

// --- status

VPNStatus HelperCommunicator::vpnStatus() const {
    std::lock_guard lock(mutex_);
    return vpnStatus_;
}

void HelperCommunicator::setVPNStatus(VPNStatus status) {
    {
        // Released before anyone is notified: the mutex is not recursive, and an observer or
        // closure may call vpnStatus() from within its handler. There is no test for an unchanged
        // value, so setting the same status announces it again, which is what indicateStatus
        // relies on.
        std::lock_guard lock(mutex_);
        vpnStatus_ = status;
    }
    // Observers first, as the system VPN's status handler does: a stop's closure may start the next
    // tunnel, whose runner leaves this back-end, and the old tunnel's end must reach it before that.
    const std::weak_ptr<HelperCommunicator> weak = weak_from_this();
    observiationHandler_.notify([weak, status](tessary::VPNStatusObserver& observer) {
        if (weak.lock()) observer.vpnStatusDidChange(status);
    });
    // Taken and emptied in one step: a closure registered meanwhile waits for the next change.
    callbackOnce(status);
}

void HelperCommunicator::on(const VPNStatus& status, std::function<void()> closure) {
    Callbackable::on(status, std::move(closure));
}

void HelperCommunicator::indicateStatus() { setVPNStatus(vpnStatus()); }

void HelperCommunicator::addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                                     std::shared_ptr<platform::DispatchQueue> queue) {
    observiationHandler_.addObserver(std::move(observer), std::move(queue));
}

void HelperCommunicator::removeObserver(const tessary::VPNStatusObserver* observer) {
    observiationHandler_.removeObserver(observer);
}

void HelperCommunicator::addObserver(std::weak_ptr<HelperOpenVPNLogObserver> observer,
                                     std::shared_ptr<platform::DispatchQueue> queue) {
    openVPNLogObserviationHandler_.addObserver(std::move(observer), std::move(queue));
}

void HelperCommunicator::removeObserver(const HelperOpenVPNLogObserver* observer) {
    openVPNLogObserviationHandler_.removeObserver(observer);
}

void HelperCommunicator::addObserver(std::weak_ptr<HelperWireguardLogObserver> observer,
                                     std::shared_ptr<platform::DispatchQueue> queue) {
    wireguardLogObserviationHandler_.addObserver(std::move(observer), std::move(queue));
}

void HelperCommunicator::removeObserver(const HelperWireguardLogObserver* observer) {
    wireguardLogObserviationHandler_.removeObserver(observer);
}

void HelperCommunicator::removeAllObservers() {
    observiationHandler_.removeAllObservers();
    openVPNLogObserviationHandler_.removeAllObservers();
    wireguardLogObserviationHandler_.removeAllObservers();
}

void HelperCommunicator::helperConnectionDidClose() {
    {
        // A closed connection answers nothing more.
        std::lock_guard lock(openVPNStopsMutex_);
        // Entries left here would be matched against disconnected events of a later connection and
        // could swallow a real one.
        openVPNStopsUnanswered_.clear();
    }
    const auto status = vpnStatus();
    // An established tunnel is reported as ended once the helper is gone; the other statuses stay
    // as they are.
    if (status == VPNStatus::connected || status == VPNStatus::reasserting) setVPNStatus(VPNStatus::disconnected);
}

// --- installation

void HelperCommunicator::setup() { blesser()->obtainAuthorizationReference(); }

void HelperCommunicator::install(std::function<void(bool)> completion) {
    // An error is logged and becomes false, while a false result without an error is passed on
    // unlogged.
    blesser()->blessHelper([completion = std::move(completion)](std::expected<bool, platform::Error> result) {
        if (!result) {
            log(platform::describe(result.error()));
            if (completion) completion(false);
            return;
        }
        if (completion) completion(*result);
    });
}

// Asks the helper to remove itself, then removes what is left through the Blesser. If the
// connection fails before the answer, the removal is still attempted; if the helper answers false,
// nothing more is removed. All routes report through the same finish, so the completion cannot run
// twice.
void HelperCommunicator::uninstall(std::function<void(bool)> completion) {
    const auto finish = onceAnswer(std::move(completion));
    const auto blesser = this->blesser();
    // Weak, so that handlers still waiting for the helper do not keep the Blesser alive.
    const std::weak_ptr<Blesser> weakBlesser = blesser;
    // Disarmed once "suicide:" is answered: a helper that removed itself closes the connection
    // right after its reply, and that close must not remove (and complete) a second time.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const auto proxy = blesser->helperProxy([weakBlesser, finish, answered](const platform::Error&) {
        if (answered->load()) return;
        const auto blesser = weakBlesser.lock();
        if (!blesser) return;
        blesser->removeHelper([finish](std::expected<bool, platform::Error> result) { finish(result.value_or(false)); });
    });
    if (!proxy) {
        finish(false);
        return;
    }
    proxy->send(commands::suicide, Json::array(), [weakBlesser, finish, answered](const Json& value) {
        answered->store(true);
        if (!value.get<bool>()) {
            finish(false);
            return;
        }
        const auto blesser = weakBlesser.lock();
        if (!blesser) return;
        blesser->removeHelper([finish](std::expected<bool, platform::Error> result) {
            if (!result) {
                log(platform::describe(result.error()));
                finish(false);
                return;
            }
            finish(*result);
        });
    });
}

void HelperCommunicator::obtainHelperState(std::function<void(std::optional<bedrune::ComparisonResult>)> completion) {
    blesser()->checkHelperVersion(std::move(completion));
}

bool HelperCommunicator::hasPermissions() const {
    std::shared_ptr<Blesser> blesser;
    {
        // Reads blesser_ directly, so a mere question does not create a Blesser; before the first
        // use the answer is false. The lock covers just the copy, and the Blesser is called
        // without it.
        std::lock_guard lock(mutex_);
        blesser = blesser_;
    }
    return blesser && blesser->hasPermissions();
}

// --- commands

bool HelperCommunicator::sendOneWay(std::string_view selector, Json arguments) {
    // No error handler is given, so a connection lost later goes unreported here. A true result
    // means the command was handed to the proxy, not that the helper carried it out.
    const auto proxy = blesser()->helperProxy(nullptr);
    if (!proxy) {
        log("Empty helper");
        return false;
    }
    proxy->send(selector, std::move(arguments));
    return true;
}

void HelperCommunicator::sendAnswered(std::string_view selector, Json arguments, std::function<void(bool)> completion) {
    // Folds "could not be asked" into false. Callers that must tell it from a real "no" use
    // sendQueried.
    sendQueried(selector, std::move(arguments), [completion = std::move(completion)](std::optional<bool> answer) {
        if (completion) completion(answer.value_or(false));
    });
}

void HelperCommunicator::sendQueried(std::string_view selector, Json arguments,
                                     std::function<void(std::optional<bool>)> completion) {
    // An empty optional means the helper gave no answer, while false is its actual answer. A
    // connection that closes after the reply also reaches the error handler, and finish ignores
    // that second call.
    const auto finish = onceAnswer(std::move(completion));
    const auto proxy = blesser()->helperProxy([finish](const platform::Error&) { finish(std::nullopt); });
    if (!proxy) {
        finish(std::nullopt);
        log("Empty helper");
        return;
    }
    proxy->send(selector, std::move(arguments), [finish](const Json& value) { finish(value.get<bool>()); });
}

void HelperCommunicator::startOpenVPNTunnel(const std::string& username, const std::string& password,
                                            const std::string& config) {
    {
        std::lock_guard lock(openVPNStopsMutex_);
        // Marks each pending stop as followed by a start, before the start is sent, so a
        // disconnected arriving meanwhile is already recognised. After stop, start, stop the queue
        // holds true, false: the first disconnected belongs to the replaced tunnel and is dropped,
        // the second is applied.
        for (auto& followed : openVPNStopsUnanswered_) followed = true;
    }
    // Counted only once handed over: a start that never left announces nothing of its own.
    if (sendOneWay(commands::startOpenVPNTunnel, Json::array({username, password, config}))) ++startsSent_;
}

// Counted before it is sent, so that an answer at once finds it.
void HelperCommunicator::stopOpenVPNTunnel() {
    {
        std::lock_guard lock(openVPNStopsMutex_);
        openVPNStopsUnanswered_.push_back(false);
    }
    if (!sendOneWay(commands::stopOpenVPNTunnel, Json::array())) {
        std::lock_guard lock(openVPNStopsMutex_);
        // The stop never left, so no answer will use up its entry. The queue may already be empty
        // if the connection closed in between.
        if (!openVPNStopsUnanswered_.empty()) openVPNStopsUnanswered_.pop_back();
    }
}

// Uses up the oldest entry, as answers are matched to stops in the order they were sent. With
// nothing pending, the tunnel ended without a stop and its disconnected has to be applied.
bool HelperCommunicator::answersAReplacedStop() {
    std::lock_guard lock(openVPNStopsMutex_);
    if (openVPNStopsUnanswered_.empty()) return false;
    const bool followed = openVPNStopsUnanswered_.front();
    openVPNStopsUnanswered_.pop_front();
    return followed;
}

// Covers OpenVPN and WireGuard starts together. stopTunnel compares the value before and after its
// completion to notice that a new tunnel has begun.
std::uint64_t HelperCommunicator::startsSent() const { return startsSent_; }

void HelperCommunicator::refresh(std::string_view selector,
                                 std::function<std::optional<VPNStatus>(const nlohmann::ordered_json&)> status) {
    const std::weak_ptr<HelperCommunicator> weak = weak_from_this();
    const auto proxy = blesser()->helperProxy([weak](const platform::Error&) {
        // A connection that fails during the query counts as disconnected, whereas having no proxy
        // at all leaves the status untouched.
        if (const auto self = weak.lock()) self->setVPNStatus(VPNStatus::disconnected);
    });
    if (!proxy) return;
    proxy->send(selector, Json::array(), [weak, status = std::move(status)](const Json& value) {
        const auto self = weak.lock();
        if (!self) return;
        if (const auto mapped = status(value)) self->setVPNStatus(*mapped);
    });
}

void HelperCommunicator::refreshOpenVPNStatus() {
    refresh(commands::obtainOpenVPNState,
            [](const Json& value) { return platform::fromRaw<VPNStatus>(lowercased(value.get<std::string>())); });
}

void HelperCommunicator::startWireguardTunnel(const MLWireguardConfiguration& configuration,
                                              const std::string& toolPath) {
    if (sendOneWay(commands::startWireguardTunnel, Json::array({protocol::encode(configuration), toolPath}))) {
        ++startsSent_;
    }
}

// WireGuard stops are not queued as OpenVPN stops are, so each disconnected number the helper
// reports is applied.
void HelperCommunicator::stopWireguardTunnel() { sendOneWay(commands::stopWireguardTunnel, Json::array()); }

void HelperCommunicator::refreshWireguardStatus() {
    refresh(commands::obtainWireguardState, [](const Json& value) { return wireguardStatus(value.get<std::int64_t>()); });
}

void HelperCommunicator::inject(const std::string& server, const std::vector<std::string>& dnsAddresses,
                                std::function<void(bool)> completion) {
    sendAnswered(commands::injectDNS, Json::array({server, dnsAddresses}), std::move(completion));
}

void HelperCommunicator::disableSystemProxy() { sendOneWay(commands::disableSystemProxy, Json::array()); }

void HelperCommunicator::enableSystemProxy(std::uint16_t port) {
    // Json::array keeps a lone argument a list: port 8080 is sent as [8080].
    sendOneWay(commands::enableSystemProxy, Json::array({port}));
}

void HelperCommunicator::disableKillSwitch(std::function<void(bool)> completion) {
    sendAnswered(commands::disableKillSwitch, Json::array(), std::move(completion));
}

void HelperCommunicator::enableKillSwitch(const std::vector<std::string>& serverAddresses, bool isIKEv2,
                                          bool shouldPassLAN, std::function<void(bool)> completion) {
    // The arguments are positional, so their order here is part of the protocol with the helper.
    sendAnswered(commands::enableKillSwitch, Json::array({serverAddresses, isIKEv2, shouldPassLAN}),
                 std::move(completion));
}

void HelperCommunicator::isKillSwitchEnabled(std::function<void(std::optional<bool>)> completion) {
    sendQueried(commands::isKillSwitchEnabled, Json::array(), std::move(completion));
}

// --- the helper's callbacks

void HelperCommunicator::generalLog(const std::string& text) { log(oneLine(text)); }

void HelperCommunicator::handleWireguardEvent(const std::string& event) {
    const std::string text = std::string(kWireguardBanner) + event + "\n";
    wireguardLogObserviationHandler_.notify([text](HelperWireguardLogObserver& observer) { observer.handleMessage(text); });
}

void HelperCommunicator::handleWireguardStatus(std::int64_t status) {
    if (const auto mapped = wireguardStatus(status)) setVPNStatus(*mapped);
}

void HelperCommunicator::handleWireguardError(const std::string& error, bool isFatal) {
    const std::string text = std::string(kWireguardBanner) + error + "\n";
    // One notification carries both calls, so each observer gets the error before its log text.
    // Even a fatal error leaves the stored status alone; that changes through
    // handleWireguardStatus.
    wireguardLogObserviationHandler_.notify([error, isFatal, text](HelperWireguardLogObserver& observer) {
        observer.handleVPNError(error, isFatal);
        observer.handleMessage(text);
    });
}

void HelperCommunicator::handleOpenVPNError(const std::string& error, bool isFatal,
                                            const std::optional<std::string>& message) {
    openVPNLogObserviationHandler_.notify(
        [error, isFatal, message](HelperOpenVPNLogObserver& observer) { observer.handleVPNError(error, message, isFatal); });
}

void HelperCommunicator::handleOpenVPNEvent(const std::string& event, const std::optional<std::string>& message) {
    // Matched exactly: only the state reply is lower-cased first.
    const auto status = platform::fromRaw<VPNStatus>(event);
    // The order of the tests matters, because answersAReplacedStop removes a queue entry: it must
    // run for disconnected alone, or a connecting event would use up a pending stop. A dropped or
    // unrecognised event still reaches the log observers below.
    if (status && !(*status == VPNStatus::disconnected && answersAReplacedStop())) setVPNStatus(*status);
    const std::string text = std::string(kOpenVPNBanner) + event + ": " + platform::debugDescribe(message);
    openVPNLogObserviationHandler_.notify([text](HelperOpenVPNLogObserver& observer) { observer.handleLog(text); });
}

}  // namespace helper
