#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/systemvpn/SystemVPNWire.h"
#include "platform/systemvpn/service/ViciMessage.h"

namespace platform::systemvpn {

// The files of the service's charon, all in one private folder (root, 0700).
struct CharonFiles {
    std::filesystem::path folder;

    std::filesystem::path configuration() const { return folder / "strongswan.conf"; }
    std::filesystem::path viciSocket() const { return folder / "charon.vici"; }
    std::filesystem::path log() const { return folder / "charon.log"; }
    // Where charon's resolve plugin writes the DNS servers the responder assigns: never the
    // machine's resolver file, which the helper program's resolver module alone changes.
    std::filesystem::path resolveFile() const { return folder / "resolv.conf"; }
};

// The plugins charon loads, named rather than found: the modular default would also load plugins
// that open sockets of their own under /run and collide with a system strongSwan. `kdf` derives
// the keys on strongSwan 5.9.8; `eap-identity` answers a responder that asks for the identity;
// `kernel-libipsec` carries ESP in user space where the kernel has none.
std::vector<std::string> charonPlugins(bool userspaceIPsec);

// The section of strongswan.conf a charon program reads: its own name ("charon-systemd", or
// "charon" for the classic daemon).
std::string charonSection(const std::filesystem::path& program);

// charon's strongswan.conf, under its section: the plugins above, the control socket, a file log
// and no journal, the resolve plugin's private file, and retransmissions bounded so that an
// unreachable server gives up after about 15 s.
std::string strongswanConfiguration(const CharonFiles& files, bool userspaceIPsec,
                                    std::string_view section = "charon-systemd");

// The names under which one user's connection, child and EAP secret are loaded: from the uid,
// never from client text.
std::string connectionName(uid_t uid);
std::string secretName(uid_t uid);

// load-conn: IKEv2 to the server address, a virtual address asked for, the server authenticated
// by its certificate (remote identifier, else the server address), the user by EAP-MSCHAPv2, one
// child for all of IPv4, and no updown script. ESP goes in UDP on the userspace path.
ViciMessage connectionMessage(uid_t uid, const StoredConfiguration& configuration, std::string_view username,
                              bool userspaceIPsec);

// load-shared: the EAP secret of the user name.
ViciMessage sharedSecretMessage(uid_t uid, std::string_view username, std::string_view password);

// The PEM certificates of a trust-anchor bundle, each with its BEGIN and END lines.
std::vector<std::string> pemCertificates(std::string_view bundle);

// load-cert of one trust anchor.
ViciMessage trustAnchorMessage(std::string pem);

// The name servers of a resolv.conf-style file, in order.
std::vector<std::string> nameServers(std::string_view resolveFile);

}  // namespace platform::systemvpn
