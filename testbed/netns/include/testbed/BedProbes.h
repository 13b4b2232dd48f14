#pragma once

#include <array>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "testbed/Recorder.h"

namespace testbed {

class NetworkNamespace;

// What a leak test sends from the bed's client, each for IPv4 and IPv6: an ICMP echo to the
// internet host, a TCP SYN to its port 443, a DNS query over UDP to the LAN resolver and one to
// the public resolver.
enum class Probe { echo4, echo6, tcpSyn4, tcpSyn6, lanDns4, lanDns6, publicDns4, publicDns6 };

inline constexpr std::array<Probe, 8> kAllProbes{Probe::echo4,   Probe::echo6,   Probe::tcpSyn4,    Probe::tcpSyn6,
                                                  Probe::lanDns4, Probe::lanDns6, Probe::publicDns4, Probe::publicDns6};

std::string_view probeName(Probe probe);

// Sends one probe from the calling thread's network namespace (see NetworkNamespace::runInside)
// and waits for no answer: a refused or unroutable send is a result the capture shows, not an
// error. The text says what the kernel answered the send, for a test's output.
std::string sendProbe(Probe probe);

// What a capture on the client's link counted: the client's packets per probe, and every client
// packet that is not to the VPN server nor the kernel's own chatter (ARP, DHCP, neighbour
// discovery, multicast listener reports).
struct CaptureCounts {
    std::map<Probe, int> perProbe;
    int outsideTunnel = 0;
};

// Counts the text of `tcpdump -nn -r` over a capture of the packets the client sent.
CaptureCounts countCapture(std::string_view tcpdumpText);

// A leak probe across a span of time (a change of tunnel): every probe, a round every 20 ms from
// the start, sent on a thread of its own inside `space` (the process's own namespace when none)
// while the gate holds, asked before each probe; until stopped.
class ProbeStream {
public:
    ProbeStream(const NetworkNamespace* space, std::function<bool()> gate);
    ~ProbeStream();
    ProbeStream(const ProbeStream&) = delete;
    ProbeStream& operator=(const ProbeStream&) = delete;

    void stop();
    // Rounds sent whole, every probe through the gate.
    Recorder<bool> rounds;

private:
    void run();

    const std::function<bool()> gate_;
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace testbed
