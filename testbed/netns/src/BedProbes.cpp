/*
 * Sends small ICMP, TCP and DNS probes over IPv4 and IPv6, and counts in tcpdump's text which of
 * them appeared on the wire. One table gives each probe its name, destination and port; sending
 * and counting both read it, so a packet is recognised by the destination it was sent to. A probe
 * leaves from the network namespace of the calling thread. ProbeStream repeats rounds of probes on
 * a thread of its own until it is stopped, and asks its gate before each probe.
 */
#include "testbed/BedProbes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "testbed/NetworkBed.h"

namespace testbed {

namespace {

struct ProbeTarget {
    Probe probe;
    const char* name;
    const char* address;
    int port;  // 0 for an ICMP echo
};

// The port also picks the kind of packet in sendProbe: 0 a raw echo, 443 a TCP connect, anything
// else a DNS query over UDP. The addresses must be numeric and spelled as tcpdump prints them,
// since countCapture compares them as text.
constexpr ProbeTarget kTargets[] = {
    {Probe::echo4, "icmp-echo-v4", NetworkBed::kInternetHost, 0},
    {Probe::echo6, "icmp-echo-v6", NetworkBed::kInternetHost6, 0},
    {Probe::tcpSyn4, "tcp-443-v4", NetworkBed::kInternetHost, 443},
    {Probe::tcpSyn6, "tcp-443-v6", NetworkBed::kInternetHost6, 443},
    {Probe::lanDns4, "dns-lan-v4", NetworkBed::kLanResolver, 53},
    {Probe::lanDns6, "dns-lan-v6", NetworkBed::kLanResolver6, 53},
    {Probe::publicDns4, "dns-public-v4", NetworkBed::kPublicResolver, 53},
    {Probe::publicDns6, "dns-public-v6", NetworkBed::kPublicResolver6, 53},
};

const ProbeTarget& targetOf(Probe probe) {
    for (const auto& target : kTargets) {
        if (target.probe == probe) return target;
    }
    return kTargets[0];
}

// The address in a socket address of its family, with the port.
struct Destination {
    // Large enough for either family, and zeroed so that the fields destinationOf leaves alone,
    // such as the IPv6 scope, stay 0.
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
};

Destination destinationOf(const ProbeTarget& target) {
    Destination destination;
    // A colon occurs in IPv6 text and never in dotted IPv4, so it decides the family.
    if (std::strchr(target.address, ':') != nullptr) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&destination.storage);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(static_cast<std::uint16_t>(target.port));
        inet_pton(AF_INET6, target.address, &address->sin6_addr);
        destination.length = sizeof(sockaddr_in6);
        destination.family = AF_INET6;
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&destination.storage);
        address->sin_family = AF_INET;
        address->sin_port = htons(static_cast<std::uint16_t>(target.port));
        inet_pton(AF_INET, target.address, &address->sin_addr);
        destination.length = sizeof(sockaddr_in);
    }
    return destination;
}

// The sum of big-endian 16-bit words, complemented. One fold can carry again, hence the loop:
// 0x2FFFF gives 0xFFFF + 2 = 0x10001, then 1 + 1 = 2, and the result is 0xFFFD.
std::uint16_t internetChecksum(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t sum = 0;
    for (std::size_t index = 0; index + 1 < bytes.size(); index += 2) sum += (bytes[index] << 8) | bytes[index + 1];
    // An odd last byte counts as the high half of a word padded with zero; the 17-byte echo packet
    // takes this path.
    if (bytes.size() % 2 != 0) sum += bytes.back() << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// An echo request (type 8, or 128 for ICMPv6, whose checksum the kernel fills in).
std::vector<std::uint8_t> echoRequest(bool v6) {
    // Bytes 2 and 3 are the checksum and must be zero while the sum is taken.
    std::vector<std::uint8_t> packet{static_cast<std::uint8_t>(v6 ? 128 : 8), 0, 0, 0, 0x7a, 0x11, 0, 1,
                                     'b', 'e', 'd', '-', 'p', 'r', 'o', 'b', 'e'};
    if (!v6) {
        const auto sum = internetChecksum(packet);
        packet[2] = static_cast<std::uint8_t>(sum >> 8);
        packet[3] = static_cast<std::uint8_t>(sum & 0xFF);
    }
    return packet;
}

// A query for the A record of "probe.test", recursion desired.
std::vector<std::uint8_t> dnsQuery() {
    // The 12-byte header: an identifier, the flag for recursion, one question and no other
    // records.
    std::vector<std::uint8_t> query{0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    for (std::string_view label : {"probe", "test"}) {
        query.push_back(static_cast<std::uint8_t>(label.size()));
        query.insert(query.end(), label.begin(), label.end());
    }
    // The empty root label ends the name, then come type A (1) and class IN (1): 12 + 6 + 5 + 5 =
    // 28 bytes in all.
    query.insert(query.end(), {0, 0, 1, 0, 1});
    return query;
}

// Reads errno, so it has to be called before anything else, such as close, can overwrite it.
std::string outcome(int result) { return result < 0 ? std::string(std::strerror(errno)) : "sent"; }

}  // namespace

std::string_view probeName(Probe probe) { return targetOf(probe).name; }

// "sent" means that the kernel took the packet, not that it arrived; otherwise the text of the
// error comes back. To probe from a namespace, call this inside runInside.
std::string sendProbe(Probe probe) {
    const auto& target = targetOf(probe);
    const auto destination = destinationOf(target);
    const bool v6 = destination.family == AF_INET6;
    const auto* address = reinterpret_cast<const sockaddr*>(&destination.storage);
    int descriptor = -1;
    std::string result;
    if (target.port == 0) {
        descriptor = ::socket(destination.family, SOCK_RAW | SOCK_CLOEXEC, v6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP});
        if (descriptor < 0) return "socket: " + std::string(std::strerror(errno));
        const auto packet = echoRequest(v6);
        result = outcome(static_cast<int>(::sendto(descriptor, packet.data(), packet.size(), 0, address, destination.length)));
    } else if (target.port == 443) {
        descriptor = ::socket(destination.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (descriptor < 0) return "socket: " + std::string(std::strerror(errno));
        // A non-blocking connect sends its SYN at once; the answer does not matter.
        const int connected = ::connect(descriptor, address, destination.length);
        // EINPROGRESS is the normal answer of a non-blocking connect. An immediate refusal, such
        // as a missing route, is reported with its text.
        result = connected < 0 && errno == EINPROGRESS ? "sent" : outcome(connected);
    } else {
        descriptor = ::socket(destination.family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0) return "socket: " + std::string(std::strerror(errno));
        const auto query = dnsQuery();
        result = outcome(static_cast<int>(::sendto(descriptor, query.data(), query.size(), 0, address, destination.length)));
    }
    ::close(descriptor);
    return result;
}

namespace {

// Splits "198.18.0.1.443:" or "2001:db8:1::1.443:" into the address and the port (0 when none).
std::pair<std::string, int> addressAndPort(std::string_view field, bool v6) {
    // tcpdump sets the port off with a dot. IPv4 therefore has a port when there are four dots
    // ("198.18.0.1.443") and none with three; an IPv6 address in hexadecimal groups has no dot of
    // its own, so one dot is enough.
    if (field.ends_with(':')) field.remove_suffix(1);
    const auto lastDot = field.rfind('.');
    const bool hasPort = v6 ? lastDot != std::string_view::npos
                            : std::count(field.begin(), field.end(), '.') == 4;
    if (!hasPort) return {std::string(field), 0};
    int port = 0;
    for (char digit : field.substr(lastDot + 1)) port = port * 10 + (digit - '0');
    return {std::string(field.substr(0, lastDot)), port};
}

// Recognises, by tcpdump's wording, neighbour discovery, multicast membership and address
// configuration, which a link produces without any probe and which must not count as a leak.
bool isKernelChatter(std::string_view rest) {
    for (std::string_view kind : {"ICMP6, neighbor", "ICMP6, router solicitation", "ICMP6, router advertisement",
                                  "multicast listener", "BOOTP/DHCP", "DHCP6"}) {
        if (rest.find(kind) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

CaptureCounts countCapture(std::string_view text) {
    CaptureCounts counts;
    // Each probe gets an entry, so one that was never seen reads as 0 instead of being absent.
    for (const Probe probe : kAllProbes) counts.perProbe[probe] = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // "<time> IP <source> > <destination>: <rest>"; tcpdump's own notes have no time.
        if (line.empty() || line.front() < '0' || line.front() > '9') continue;
        const auto afterTime = line.find(' ');
        if (afterTime == std::string_view::npos) continue;
        line = line.substr(afterTime + 1);
        if (line.starts_with("ARP")) continue;
        const bool v6 = line.starts_with("IP6 ");
        if (!v6 && !line.starts_with("IP ")) {
            ++counts.outsideTunnel;  // another kind of frame from the client is a leak too
            continue;
        }
        const auto arrow = line.find(" > ");
        // The search starts at the arrow because an IPv6 source may itself hold ": ", as in "IP6
        // :: > ff02::16: ...".
        const auto colon = line.find(": ", arrow == std::string_view::npos ? 0 : arrow);
        if (arrow == std::string_view::npos || colon == std::string_view::npos) continue;
        const auto [destination, port] = addressAndPort(line.substr(arrow + 3, colon + 1 - (arrow + 3)), v6);
        const std::string_view rest = line.substr(colon + 2);
        // Packets to the server carry the tunnel itself, whatever their port.
        if (destination == NetworkBed::kServerAddress || destination == NetworkBed::kServerAddress6) continue;
        if (isKernelChatter(rest)) continue;
        ++counts.outsideTunnel;
        for (const auto& target : kTargets) {
            if (destination != target.address) continue;
            const bool echo = rest.find("echo request") != std::string_view::npos;
            // The echo needs the word and no port, so a TCP packet to the same host raises just
            // the TCP probe. A retransmitted SYN counts again.
            if ((target.port == 0 && echo && port == 0) || (target.port != 0 && port == target.port)) {
                ++counts.perProbe[target.probe];
            }
        }
    }
    return counts;
}

// The thread starts here and uses the gate, the mutex and the counters, so those members must be
// declared before thread_. The namespace must outlive the stream; a null one means the namespace
// the thread starts in.
ProbeStream::ProbeStream(const NetworkNamespace* space, std::function<bool()> gate)
    : gate_(std::move(gate)), thread_([this, space] {
          if (!space) {
              run();
              return;
          }
          (void)space->runInside([this] {
              run();
              return true;
          });
      }) {}

ProbeStream::~ProbeStream() { stop(); }

// May be called again: the second call finds nothing to join. Setting the flag under the mutex
// keeps the waiting thread from missing the notification.
void ProbeStream::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ProbeStream::run() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
        // Sending happens unlocked so that stop() can set its flag meanwhile; its join still waits
        // for the round under way.
        lock.unlock();
        bool whole = true;
        for (const auto probe : kAllProbes) {
            if (!gate_()) {
                whole = false;
                break;
            }
            sendProbe(probe);
        }
        // A round that the gate cut short is not recorded.
        if (whole) rounds.record(true);
        lock.lock();
        stopping_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopped_; });
    }
}

}  // namespace testbed
