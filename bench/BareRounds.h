#pragma once

// The steps by hand that connect benchmarks measure the program against, and the figure they
// report.
#include <expected>
#include <filesystem>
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

// The round count of a benchmark whose only option is "--runs N" (at least 1; `fallback` without
// it); none, after printing the usage of `program`, when the arguments are anything else.
std::optional<int> runsArgument(int argc, char** argv, int fallback, const char* program);

// A bare script's "up" (timed, in milliseconds; its last line holds the pids of the processes it
// left running, the daemon's first, which "down" is given), `whileUp` if any, and its "down".
// Those processes come to this process when the script ends (the bed made it a child subreaper)
// and are reaped here.
std::optional<double> bareRound(const testbed::NetworkBed& bed, std::vector<std::string> up,
                                const std::string& input,
                                const std::function<std::vector<std::string>(const std::string& pid)>& down,
                                const std::function<void()>& cleanUp, const std::function<void()>& whileUp = {});

// bench/wireguard_connect_bare.sh on the bed's peer through `interfaceName` in the client
// namespace, until wireguard-go logs the first handshake; `whileUp` if any; then down and the
// interface gone.
std::optional<double> wireguardBareRound(const testbed::NetworkBed& bed, const std::string& interfaceName,
                                         const std::function<void()>& whileUp = {});

// The bed's OpenVPN client configuration, the text the back-end hands the helper (nothing of it
// changes without guard DNS), in a 0600 file in the bed's folder for openvpnBareRound; the
// failure otherwise.
std::expected<std::filesystem::path, std::string> writeOpenvpnBareConfig(const testbed::NetworkBed& bed);

// bench/openvpn_connect_bare.sh on that file in the client namespace, with the bed's credentials,
// until openvpn says "Initialization Sequence Completed"; then down.
std::optional<double> openvpnBareRound(const testbed::NetworkBed& bed, const std::filesystem::path& configFile);

}  // namespace tavrin_bench
