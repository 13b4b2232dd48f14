/*
 * Gives the tunnel tests a client that talks to a helper over its socket and remembers what it
 * hears, a builder for a network bed with a helper inside it, and searches through /proc and
 * folders. The observer callbacks add to the record under one mutex and then notify, while the
 * waiting methods sleep on the matching condition variable and check the record again at each
 * wake. A client has to come from its factory, because only there is the communicator set and the
 * client registered as an observer.
 */
#include "TunnelClient.h"

#include <fstream>
#include <sstream>

#include "testbed/Recorder.h"

namespace helpertool::tunnels::testing {

namespace {

// A status outside the five gives -1, which equals none of the numbers 0 to 4 that tests wait for.
// A start that is heard as connecting becomes "status 2" in the transcript.
std::int64_t number(tessary::VPNStatus status) {
    switch (status) {
        case tessary::VPNStatus::disconnected: return 0;
        case tessary::VPNStatus::connected: return 1;
        case tessary::VPNStatus::connecting: return 2;
        case tessary::VPNStatus::reasserting: return 3;
        case tessary::VPNStatus::disconnecting: return 4;
        default: return -1;
    }
}

// A file that cannot be opened or read gives empty text instead of an error, so the /proc searches
// simply pass over a process that ends while they run.
std::string contents(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Takes digits only, so "self" and "sys" under /proc are refused. Refusing the empty name too
// means std::stoi is called on at least one digit.
bool isPid(const std::string& name) { return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos; }

}  // namespace

std::shared_ptr<TunnelClient> TunnelClient::create(const std::filesystem::path& socket) {
    auto client = std::make_shared<TunnelClient>();
    client->communicator_ = helper::HelperCommunicator::create(
        "com.tavrin.macos.helper", {.socketPath = socket, .helperCopy = std::nullopt, .root = std::nullopt, .createElevator = nullptr});
    // Registration needs a weak pointer to the client, so the client must already belong to a
    // shared_ptr; a constructor could not do this.
    client->communicator_->addObserver(std::weak_ptr<tessary::VPNStatusObserver>(client));
    client->communicator_->addObserver(std::weak_ptr<helper::HelperWireguardLogObserver>(client));
    return client;
}

bool TunnelClient::enableKillSwitch(const std::vector<std::string>& allowed, bool passLAN) {
    // Shared with the completion, which may come after a failed wait.
    const auto answer = std::make_shared<testbed::Recorder<bool>>();
    communicator_->enableKillSwitch(allowed, false, passLAN, [answer](bool value) { answer->record(value); });
    // The wait comes first, so front() is not read from an empty list when no answer came within
    // 20 s. False therefore means either a refusal or no answer in time.
    return answer->waitForCount(1, std::chrono::seconds(20)) && answer->values().front();
}

bool TunnelClient::disableKillSwitch() {
    const auto answer = std::make_shared<testbed::Recorder<bool>>();
    communicator_->disableKillSwitch([answer](bool value) { answer->record(value); });
    return answer->waitForCount(1, std::chrono::seconds(20)) && answer->values().front();
}

void TunnelClient::vpnStatusDidChange(tessary::VPNStatus status) {
    {
        std::lock_guard lock(mutex_);
        statuses_.push_back(number(status));
        transcript_ += "status " + std::to_string(number(status)) + "\n";
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once. The
    // handlers for messages and errors keep the same order.
    changed_.notify_all();
}

void TunnelClient::handleMessage(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        // The text is stored as it comes, with no newline added, unlike status and error entries.
        transcript_ += "event " + text;
    }
    changed_.notify_all();
}

void TunnelClient::handleVPNError(const std::string& error, bool isFatal) {
    {
        std::lock_guard lock(mutex_);
        transcript_ += std::string(isFatal ? "error fatal: " : "error: ") + error + "\n";
        // Errors that are not fatal reach the transcript only, so they do not end a wait for a
        // fatal one.
        if (isFatal) ++fatalErrors_;
    }
    changed_.notify_all();
}

// The condition runs with mutex_ held. It may read the fields directly, but must not call
// statuses(), lastStatus() or transcript(), which would lock the same non-recursive mutex again. A
// condition that already holds returns true without sleeping.
bool TunnelClient::await(const std::function<bool()>& condition, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, condition);
}

bool TunnelClient::awaitStatus(std::int64_t status, std::chrono::milliseconds bound) const {
    // Only the newest status counts: after 2 and then 1, waiting for 1 succeeds at once, while
    // waiting for 2 runs until another 2 arrives or the bound ends. With nothing heard yet,
    // waiting for 0 does not succeed.
    return await([&] { return !statuses_.empty() && statuses_.back() == status; }, bound);
}

bool TunnelClient::awaitFatalError(std::chrono::milliseconds bound) const {
    // The count is not reset, so once a client has heard a fatal error, later waits on it return
    // at once. A test that needs a new one should make a new client.
    return await([&] { return fatalErrors_ > 0; }, bound);
}

std::vector<std::int64_t> TunnelClient::statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
}

std::int64_t TunnelClient::lastStatus() const {
    std::lock_guard lock(mutex_);
    // Gives 0 both for a disconnected tunnel and for a client that has heard nothing; statuses()
    // tells the two apart.
    return statuses_.empty() ? 0 : statuses_.back();
}

std::string TunnelClient::transcript() const {
    std::lock_guard lock(mutex_);
    return transcript_;
}

// The bed comes first because the helper runs in its client namespace and its configuration names
// an interface made by the bed. On a failure the early return destroys whatever was already built.
std::expected<BedWithHelper, std::string> startBedWithHelper(const std::string& prefix,
                                                              testbed::NetworkBed::Options options) {
    using helpertool::testing::HelperInstance;
    BedWithHelper made;
    auto bed = testbed::NetworkBed::create(prefix, options);
    if (!bed) return std::unexpected(bed.error());
    made.bed = std::move(*bed);
    made.wireguardInterface = made.bed->newWireguardInterface('h');
    const auto config = HelperInstance::defaultConfig() + "wireguard_go=/usr/bin/wireguard-go\nwireguard_interface=" +
                        made.wireguardInterface + "\nopenvpn=/usr/sbin/openvpn\n";
    // The helper is given a pointer obtained from the bed. Returning the result moves only the
    // unique_ptr, so the bed object itself stays where it is.
    auto helper = HelperInstance::start(HelperInstance::options(config, std::nullopt, false, &made.bed->client()));
    if (!helper) return std::unexpected(helper.error());
    made.helper = std::move(*helper);
    return made;
}

helper::MLWireguardConfiguration bedConfiguration(const testbed::NetworkBed& bed) {
    return {.privateKey = bed.wireguardClientPrivateKey(),
            .listenPort = std::nullopt,
            .fwMark = std::nullopt,
            .peers = std::vector<helper::protocol::MLWireguardPeer>{
                {.publicKey = bed.wireguardServerPublicKey(),
                 .allowedIPs = std::vector<std::string>{"0.0.0.0/0", "::/0"},
                 .endpoint = bed.wireguardEndpoint(),
                 .persistentKeepAlive = 25,
                 .presharedKey = std::nullopt}},
            .address = std::string(testbed::NetworkBed::kWireguardClientAddress) + "," +
                       testbed::NetworkBed::kWireguardClientAddress6,
            .dns = std::vector<std::string>{testbed::NetworkBed::kWireguardServerAddress}};
}

std::optional<pid_t> runningWireguardGo(const std::string& interfaceName) {
    // Arguments in /proc/<pid>/cmdline each end with a NUL. Matching the whole tail, both NULs
    // included, makes the name exact: a search for "wg1" does not find a process started for
    // "wg10".
    const std::string wanted = std::string("-f") + '\0' + interfaceName + '\0';
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const auto name = entry.path().filename().string();
        if (!isPid(name)) continue;
        const auto line = contents(entry.path() / "cmdline");
        if (line.find("wireguard-go") != std::string::npos && line.ends_with(wanted)) return std::stoi(name);
    }
    return std::nullopt;
}

std::optional<pid_t> processHolding(const std::string& text) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const auto name = entry.path().filename().string();
        if (!isPid(name)) continue;
        // Unreadable files count as not holding the text, so std::nullopt means only that nothing
        // was found in what this process may read.
        for (const char* file : {"cmdline", "environ"}) {
            if (contents(entry.path() / file).find(text) != std::string::npos) return std::stoi(name);
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> fileHolding(const std::filesystem::path& folder, const std::string& text) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
        // Sockets and pipes are passed over; opening a named pipe for reading could block until
        // something writes to it.
        if (!entry.is_regular_file(ignored)) continue;
        if (contents(entry.path()).find(text) != std::string::npos) return entry.path();
    }
    return std::nullopt;
}

}  // namespace helpertool::tunnels::testing
