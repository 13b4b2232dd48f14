#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/error/Error.h"
#include "platform/process/ChildProcess.h"
#include "platform/systemvpn/service/CharonSetup.h"

namespace platform::systemvpn {

// Where ESP runs: in the kernel, or in charon (kernel-libipsec) on kernels without ESP.
enum class IPsecBackend { automatic, kernel, userspace };

// Whether the kernel takes an ESP state: `unshare --net ip xfrm state add …` in a fresh network
// namespace, so that the probe leaves nothing behind. Kernels without ESP answer "Requested type
// not found".
bool kernelOffersESP(const std::filesystem::path& unshare, const std::filesystem::path& ip);

// The TUN device a process holds open (/dev/net/tun), by the name its descriptor's fdinfo gives
// ("iff:"): kernel-libipsec's device of a running charon. None when it holds none.
std::optional<std::string> tunDeviceOf(pid_t pid);

// The IKE ports charon binds.
inline constexpr int kIkePorts[] = {500, 4500};

// The first of the UDP ports that another program holds in this network namespace, for IPv4 or
// IPv6 (a trial bind of the wildcard address without address sharing, released at once). Another
// IKE daemon keeps its ports: charon finding them taken would run on without any IKE socket.
std::optional<int> firstUdpPortInUse(std::span<const int> ports);

// The service's charon: charon-systemd in the foreground as a direct child, with the
// configuration the service writes. Started once its control socket answers; stopped with
// SIGTERM, a bounded wait, then SIGKILL. `onExit` runs once, on the process layer's queue, when
// charon has ended for any reason.
class CharonProcess {
public:
    static std::expected<std::shared_ptr<CharonProcess>, Error> start(const std::filesystem::path& program,
                                                                      const CharonFiles& files, bool userspaceIPsec,
                                                                      std::function<void()> onExit);

    ~CharonProcess();
    CharonProcess(const CharonProcess&) = delete;
    CharonProcess& operator=(const CharonProcess&) = delete;

    bool isRunning() const { return child_.isRunning(); }
    pid_t pid() const { return child_.pid(); }

    // Ends charon and waits for it (bounded); true once it was reaped.
    bool stop(std::chrono::milliseconds bound = std::chrono::seconds(5));

private:
    struct Ended;
    CharonProcess(ChildProcess child, std::shared_ptr<Ended> ended) : child_(std::move(child)), ended_(std::move(ended)) {}

    ChildProcess child_;
    std::shared_ptr<Ended> ended_;
};

}  // namespace platform::systemvpn
