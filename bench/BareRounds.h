#pragma once

// The steps by hand that connect benchmarks measure the program against, and the figure they
// report.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testbed {
class NetworkBed;
}

namespace tavrin_bench {

// The value at `fraction` (0.5: the median) of the sorted values.
double percentile(std::vector<double> values, double fraction);

// A bare script's "up" (timed, in milliseconds; its last line holds the pids of the processes it
// left running, the daemon's first, which "down" is given) and its "down". Those processes come
// to this process when the script ends (the bed made it a child subreaper) and are reaped here.
std::optional<double> bareRound(const testbed::NetworkBed& bed, std::vector<std::string> up,
                                const std::string& input,
                                const std::function<std::vector<std::string>(const std::string& pid)>& down,
                                const std::function<void()>& cleanUp);

// bench/wireguard_connect_bare.sh on the bed's peer through `interfaceName` in the client
// namespace, until wireguard-go logs the first handshake; then down and the interface gone.
std::optional<double> wireguardBareRound(const testbed::NetworkBed& bed, const std::string& interfaceName);

}  // namespace tavrin_bench
