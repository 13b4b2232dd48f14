#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "HelperInstance.h"
#include "helper/HelperCommunicator.h"
#include "testbed/NetworkBed.h"

namespace helpertool::tunnels::testing {

// The helper client of a test, with what it heard: the statuses of either tunnel kind as numbers
// (the WireGuard numbers 0 to 4 the client maps them from) and a transcript of statuses,
// WireGuard events and errors.
class TunnelClient : public tessary::VPNStatusObserver,
                     public helper::HelperWireguardLogObserver,
                     public std::enable_shared_from_this<TunnelClient> {
public:
    static std::shared_ptr<TunnelClient> create(const std::filesystem::path& socket);

    helper::HelperCommunicator& communicator() { return *communicator_; }

    // The kill switch through the client, waiting (bounded) for its answer.
    bool enableKillSwitch(const std::vector<std::string>& allowed, bool passLAN);
    bool disableKillSwitch();

    // Waits (bounded) until the last status heard is `status`.
    bool awaitStatus(std::int64_t status, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
    bool awaitFatalError(std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
    std::vector<std::int64_t> statuses() const;
    std::int64_t lastStatus() const;
    std::string transcript() const;

    void vpnStatusDidChange(tessary::VPNStatus status) override;
    void handleMessage(const std::string& text) override;
    void handleVPNError(const std::string& error, bool isFatal) override;

private:
    bool await(const std::function<bool()>& condition, std::chrono::milliseconds bound) const;

    std::shared_ptr<helper::HelperCommunicator> communicator_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::int64_t> statuses_;
    std::string transcript_;
    int fatalErrors_ = 0;
};

// A bed and a helper program in its client namespace, configured with the machine's
// wireguard-go and openvpn and a WireGuard interface name of the bed's. The helper goes before
// the bed (members end in reverse order).
struct BedWithHelper {
    std::unique_ptr<testbed::NetworkBed> bed;
    std::unique_ptr<helpertool::testing::HelperInstance> helper;
    std::string wireguardInterface;
};
std::expected<BedWithHelper, std::string> startBedWithHelper(const std::string& prefix,
                                                              testbed::NetworkBed::Options options);

// What the back-end sends for the bed's server: the client's addresses, one peer with
// "0.0.0.0/0" and "::/0", keep-alive 25, the server's endpoint, the tunnel server as DNS.
helper::MLWireguardConfiguration bedConfiguration(const testbed::NetworkBed& bed);

// The pid of a wireguard-go running for this interface.
std::optional<pid_t> runningWireguardGo(const std::string& interfaceName);
// A process whose command line or environment holds the text.
std::optional<pid_t> processHolding(const std::string& text);
// A file under the folder that holds the text.
std::optional<std::filesystem::path> fileHolding(const std::filesystem::path& folder, const std::string& text);

}  // namespace helpertool::tunnels::testing
