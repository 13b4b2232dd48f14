/*
 * Finds which sockets take a local port, and which processes hold a socket. socketsOnPort() goes
 * through four tables, TCP and UDP for IPv4 and IPv6, and asks the kernel over netlink for each;
 * where that is not offered, it parses the matching /proc text table instead. Both ways apply the
 * same state mask, port and address filters and append to one vector, so a table must be answered
 * by one of them alone. socketHolders() then links an inode from those results to processes by
 * comparing the descriptor links under /proc.
 */
#include "platform/process/SocketTable.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "platform/files/FileDescriptor.h"
#include "platform/files/ReadFile.h"

namespace platform {
namespace {

constexpr std::size_t kMaxTableSize = 64 * 1024 * 1024;

// Bit n of a mask stands for state number n; TCP_LISTEN is 10, so connected TCP sockets that share
// the local port are left out.
constexpr std::uint32_t kListenStateBit = 1U << 10;  // TCP_LISTEN
// UDP has no listening state: a bound socket takes its port whether it is connected or not.
constexpr std::uint32_t kEveryState = ~0U;

struct Table {
    const char* name;
    int family;
    std::uint8_t protocol;
    // The states that take the port, as socket diagnostics' bit mask.
    std::uint32_t states;
};

constexpr std::array kTables{Table{"tcp", AF_INET, IPPROTO_TCP, kListenStateBit},
                             Table{"tcp6", AF_INET6, IPPROTO_TCP, kListenStateBit},
                             Table{"udp", AF_INET, IPPROTO_UDP, kEveryState},
                             Table{"udp6", AF_INET6, IPPROTO_UDP, kEveryState}};

bool parseHex(std::string_view text, std::uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text must be hex digits; an empty text or a trailing character is refused.
    return error == std::errc() && end == text.data() + text.size();
}

// The kernel writes an address as 32-bit words in the machine's own byte order, each in hex.
std::optional<std::string> addressText(std::string_view hex, int family) {
    const std::size_t words = family == AF_INET ? 1 : 4;
    if (hex.size() != words * 8) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t word = 0; word < words; ++word) {
        std::uint32_t value = 0;
        if (!parseHex(hex.substr(word * 8, 8), value)) return std::nullopt;
        // Copying the word as it lies in memory restores the network order that inet_ntop()
        // expects. On a little-endian machine "0100007F" becomes the bytes 7F 00 00 01, which is
        // 127.0.0.1.
        std::memcpy(bytes.data() + word * 4, &value, 4);
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(family, bytes.data(), text, sizeof text)) return std::nullopt;
    return std::string(text);
}

bool isLocalListenerAddress(const std::string& address) {
    return address == "127.0.0.1" || address == "0.0.0.0" || address == "::" || address == "::ffff:127.0.0.1";
}

// The entries of one /proc table that take the port.
std::expected<void, Error> readTable(const Table& table, std::uint16_t port,
                                     std::vector<PortSocket>& sockets) {
    const auto contents = readFile(std::filesystem::path("/proc/thread-self/net") / table.name, kMaxTableSize,
                                   {.followLinks = true, .ownedByUser = false});
    if (!contents) return std::unexpected(contents.error());
    std::istringstream lines(std::string(contents->begin(), contents->end()));
    std::string line;
    std::getline(lines, line);  // the column names
    while (std::getline(lines, line)) {
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode …
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned long long uid = 0, timeout = 0, inode = 0;
        // A line with fewer fields or a malformed number is skipped; what follows the inode is not
        // read.
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode)) {
            continue;
        }
        std::uint32_t stateNumber = 0;
        // The bound keeps the shift within 32 bits. A listening TCP socket shows "0A", which is 10
        // and matches kListenStateBit.
        if (!parseHex(state, stateNumber) || stateNumber >= 32 || (table.states & (1U << stateNumber)) == 0) {
            continue;
        }
        const auto colon = local.find(':');
        std::uint32_t localPort = 0;
        if (colon == std::string::npos || !parseHex(std::string_view(local).substr(colon + 1), localPort) ||
            localPort != port) {
            continue;
        }
        auto address = addressText(std::string_view(local).substr(0, colon), table.family);
        if (!address || !isLocalListenerAddress(*address)) continue;
        sockets.push_back({.table = table.name,
                           .address = std::move(*address),
                           .port = port,
                           .uid = static_cast<uid_t>(uid),
                           .inode = static_cast<ino_t>(inode)});
    }
    return {};
}

// The sockets of one table that take the port, asked of the kernel's socket diagnostics. For TCP
// they walk only the listening sockets: the /proc tables walk every bucket of the machine's
// connection hash, shared by all namespaces, which took 2.7 ms a table on a 24 GiB machine. For UDP
// they cost a quarter of a read of the /proc table (0.03 ms against 0.12). False when the kernel
// offers no diagnostics for the protocol (a kernel without the module), so that the caller reads
// the table instead.
std::expected<bool, Error> askDiagnostics(const Table& table, std::uint16_t port,
                                          std::vector<PortSocket>& sockets) {
    // Entries up to here belong to earlier tables; a refusal cuts the vector back to this size, so
    // that the /proc table adds no duplicates.
    const std::size_t before = sockets.size();
    const FileDescriptor link(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (link.get() < 0) return false;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // A dump returns every socket of the family and protocol in the wanted states; port and
    // address are filtered below, on this side.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.body.sdiag_family = static_cast<std::uint8_t>(table.family);
    request.body.sdiag_protocol = table.protocol;
    request.body.idiag_states = table.states;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(link.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        return false;
    }
    // Aligned because the received bytes are read in place as netlink headers.
    alignas(nlmsghdr) char buffer[32768];
    // The answer may span several datagrams, each holding several messages, so reading goes on
    // until NLMSG_DONE; a datagram's end alone does not mean the list is complete.
    for (;;) {
        const ssize_t count = ::recv(link.get(), buffer, sizeof buffer, 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Error::posix(errno));
        }
        if (count == 0) return std::unexpected(Error::posix(EPIPE));
        int left = static_cast<int>(count);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_type == NLMSG_DONE) return true;
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                // No diagnostics for this family or protocol: the table answers, and alone.
                if (error->error == -ENOENT || error->error == -EINVAL || error->error == -EOPNOTSUPP) {
                    sockets.resize(before);
                    return false;
                }
                // The kernel sends the error as a negative errno value, so it is negated back.
                return std::unexpected(Error::posix(-error->error));
            }
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
            const auto* entry = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            // The port comes in network byte order here, unlike in the /proc table, and so does
            // the address, which inet_ntop() can take directly.
            if (ntohs(entry->id.idiag_sport) != port) continue;
            char text[INET6_ADDRSTRLEN] = {};
            if (!::inet_ntop(table.family, entry->id.idiag_src, text, sizeof text)) continue;
            std::string address(text);
            if (!isLocalListenerAddress(address)) continue;
            sockets.push_back({.table = table.name,
                               .address = std::move(address),
                               .port = port,
                               .uid = static_cast<uid_t>(entry->idiag_uid),
                               .inode = static_cast<ino_t>(entry->idiag_inode)});
        }
    }
}

}  // namespace

std::string PortSocket::description() const {
    return table + " " + address + ":" + std::to_string(port) + " uid " + std::to_string(uid) + " inode " +
           std::to_string(inode);
}

std::expected<std::vector<PortSocket>, Error> socketsOnPort(std::uint16_t port) {
    std::vector<PortSocket> sockets;
    for (const Table& table : kTables) {
        auto asked = askDiagnostics(table, port, sockets);
        if (!asked) return std::unexpected(asked.error());
        // True with nothing added is an answer too: no socket of this table takes the port, and
        // the /proc table need not be read.
        if (*asked) continue;
        if (auto read = readTable(table, port, sockets); !read) return std::unexpected(read.error());
    }
    return sockets;
}

std::vector<pid_t> socketHolders(ino_t inode) {
    // The link of a socket's descriptor under /proc/PID/fd reads like "socket:[4242]", with the
    // inode in the brackets.
    const std::string target = "socket:[" + std::to_string(inode) + "]";
    std::vector<pid_t> holders;
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = process.path().filename().string();
        pid_t pid = 0;
        const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // Only names that are numbers throughout are processes; entries such as "self" or "net"
        // are passed over.
        if (parsed != std::errc() || end != name.data() + name.size()) continue;
        std::error_code unreadable;
        // A directory that may not be opened, or whose process has ended, gives an empty range
        // here, so that process is left out without failing the search.
        for (const auto& descriptor : std::filesystem::directory_iterator(process.path() / "fd", unreadable)) {
            // A descriptor can be closed between the listing and the reading of its link; it then
            // counts as no match.
            std::error_code gone;
            if (std::filesystem::read_symlink(descriptor.path(), gone) == target && !gone) {
                holders.push_back(pid);
                // One match is enough, so a process that holds the socket through several
                // descriptors is listed once.
                break;
            }
        }
    }
    // Directory order is not guaranteed, so the ascending order is made here.
    std::ranges::sort(holders);
    return holders;
}

}  // namespace platform
