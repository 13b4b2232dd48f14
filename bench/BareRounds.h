#pragma once

// The steps by hand that connect benchmarks measure the program against, and the figure they
// report.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testbed/ChildProcess.h"

namespace testbed {
class NetworkBed;
}

namespace tavrin_bench {

// The value at `fraction` (0.5: the median) of the sorted values.
double percentile(std::vector<double> values, double fraction);

// The round count of a benchmark whose only option is "--runs N" (at least 1; `fallback` without
// it); none, after printing the usage of `program`, when the arguments are anything else.
std::optional<int> runsArgument(int argc, char** argv, int fallback, const char* program);

// A bare script started once, inside the bed's client namespace (one `ip netns exec`, as the
// helper program is started there once), which then connects and disconnects on request: it
// reads its secrets, then "up" and "down" a line each, and answers each with the same word once
// done. The processes it starts are its children, ended and waited for by it.
class BareSteps {
public:
    // bench/wireguard_connect_bare.sh on the bed's peer through `interfaceName`, until wireguard-go
    // logs the first handshake.
    static std::expected<std::unique_ptr<BareSteps>, std::string> wireguard(const testbed::NetworkBed& bed,
                                                                            const std::string& interfaceName);
    // bench/openvpn_connect_bare.sh on the bed's OpenVPN client configuration, the text the
    // back-end hands the helper (in a 0600 file in the bed's folder), with the bed's credentials,
    // until openvpn says "Initialization Sequence Completed"; the pushed DNS servers go into the
    // bed's client resolver file, the one the helper program sets.
    static std::expected<std::unique_ptr<BareSteps>, std::string> openvpn(const testbed::NetworkBed& bed);

    // Ends the script's input: it takes a tunnel still up down and ends; it is waited for.
    ~BareSteps();
    BareSteps(const BareSteps&) = delete;
    BareSteps& operator=(const BareSteps&) = delete;

    // "up", timed until answered (in milliseconds), `whileUp` if any, then "down"; none, with
    // the reason printed, when a step failed.
    std::optional<double> round(const std::function<void()>& whileUp = {});

private:
    BareSteps(std::string name, testbed::ChildProcess script, int channel);
    static std::expected<std::unique_ptr<BareSteps>, std::string> start(const testbed::NetworkBed& bed,
                                                                        std::string name,
                                                                        std::vector<std::string> arguments,
                                                                        const std::string& secrets);
    // Sends the command and waits for the script to answer it with the same word.
    bool ask(const std::string& command);

    std::string name_;
    testbed::ChildProcess script_;
    int channel_;  // the script's standard input and output, a socket
};

}  // namespace tavrin_bench
