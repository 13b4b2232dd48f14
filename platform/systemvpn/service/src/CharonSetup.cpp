/*
 * Builds the texts and messages charon is set up with, and picks certificates and name servers out
 * of files. The strongswan configuration is read by charon at its start; the connection, secret
 * and trust anchor messages go over the control socket afterwards. Both names are derived from the
 * uid alone, so later unload, initiate and terminate commands and arriving events can be matched
 * to a user without keeping a table.
 */
#include "platform/systemvpn/service/CharonSetup.h"

#include <sstream>

namespace platform::systemvpn {

std::vector<std::string> charonPlugins(bool userspaceIPsec) {
    std::vector<std::string> plugins{"random", "nonce",  "openssl", "kdf",     "pem",         "pkcs1",
                                     "pkcs8",  "x509",   "revocation", "constraints", "pubkey"};
    // Goes in ahead of kernel-netlink, which stays in the list in both cases.
    if (userspaceIPsec) plugins.push_back("kernel-libipsec");
    for (const char* name : {"kernel-netlink", "socket-default", "vici", "resolve", "eap-identity", "eap-mschapv2"}) {
        plugins.push_back(name);
    }
    return plugins;
}

// The daemon reads the section that carries its own name, so a wrong one would leave the plugin
// list and socket path unread. A path ending in "/charon" gives "charon"; other file names give
// "charon-systemd".
std::string charonSection(const std::filesystem::path& program) {
    return program.filename() == "charon" ? "charon" : "charon-systemd";
}

std::string strongswanConfiguration(const CharonFiles& files, bool userspaceIPsec, std::string_view section) {
    std::string load;
    for (const auto& plugin : charonPlugins(userspaceIPsec)) load += (load.empty() ? "" : " ") + plugin;
    std::ostringstream text;
    // With these retransmit values the waits are 2, 2.8, 3.92 and 5.49 s, so an unanswered request
    // is given up after about 14.2 s.
    text << "# Written by the helper program's system VPN service at each charon start.\n"
         << section << " {\n"
         << "    load = " << load << "\n"
         << "    retransmit_tries = 3\n"
         << "    retransmit_timeout = 2\n"
         << "    retransmit_base = 1.4\n"
         << "    journal {\n"
         << "        default = -1\n"
         << "    }\n"
         << "    filelog {\n"
         << "        service {\n"
         << "            path = " << files.log().string() << "\n"
         << "            default = 1\n"
         << "            flush_line = yes\n"
         << "            time_format = %b %e %T\n"
         << "        }\n"
         << "    }\n"
         << "    plugins {\n"
         << "        vici {\n"
         << "            socket = unix://" << files.viciSocket().string() << "\n"
         << "        }\n"
         << "        resolve {\n"
         << "            file = " << files.resolveFile().string() << "\n"
         << "        }\n"
         << "    }\n"
         << "}\n";
    return text.str();
}

// For uid 1000 the connection name ends in "-1000" and the secret name in "-1000-eap".
std::string connectionName(uid_t uid) { return "tavrin-" + std::to_string(uid); }
std::string secretName(uid_t uid) { return "tavrin-" + std::to_string(uid) + "-eap"; }

// Dereferences the protocol and its server address unchecked: validateConfiguration must have
// passed first.
ViciMessage connectionMessage(uid_t uid, const StoredConfiguration& configuration, std::string_view username,
                              bool userspaceIPsec) {
    const auto& protocol = *configuration.protocol;
    const std::string name = connectionName(uid);
    ViciMessage connection;
    connection.set("version", "2")
        .setList("remote_addrs", {*protocol.serverAddress})
        .setList("vips", {"0.0.0.0"});
    if (userspaceIPsec) connection.set("encap", "yes");
    // The child carries the connection's own name; initiate and the matching of child events rely
    // on that. Without a remote identifier the server address is what the server's certificate has
    // to prove.
    connection
        .setSection("local", ViciMessage()
                                 .set("auth", "eap-mschapv2")
                                 .set("id", std::string(username))
                                 .set("eap_id", std::string(username)))
        .setSection("remote", ViciMessage().set("auth", "pubkey").set("id", protocol.remoteIdentifier.value_or(*protocol.serverAddress)))
        .setSection("children", ViciMessage().setSection(name, ViciMessage().setList("remote_ts", {"0.0.0.0/0"})));
    return ViciMessage().setSection(name, std::move(connection));
}

// The id is what unload-shared names later, and the owner equals the connection's eap_id, which is
// how charon finds the secret.
ViciMessage sharedSecretMessage(uid_t uid, std::string_view username, std::string_view password) {
    return ViciMessage()
        .set("id", secretName(uid))
        .set("type", "EAP")
        .set("data", std::string(password))
        .setList("owners", {std::string(username)});
}

// Text outside the markers is dropped, and a block without its end marker stops the search,
// keeping the blocks before it.
std::vector<std::string> pemCertificates(std::string_view bundle) {
    static constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
    static constexpr std::string_view end = "-----END CERTIFICATE-----";
    std::vector<std::string> certificates;
    std::size_t from = 0;
    while (true) {
        const auto start = bundle.find(begin, from);
        if (start == std::string_view::npos) break;
        const auto stop = bundle.find(end, start);
        if (stop == std::string_view::npos) break;
        // With start 10, stop 100 and the 25 characters of the end marker the length is 115, so
        // the marker is included.
        certificates.emplace_back(bundle.substr(start, stop + end.size() - start));
        certificates.back() += "\n";
        from = stop + end.size();
    }
    return certificates;
}

ViciMessage trustAnchorMessage(std::string pem) {
    return ViciMessage().set("type", "X509").set("flag", "CA").set("data", std::move(pem));
}

std::vector<std::string> nameServers(std::string_view resolveFile) {
    std::vector<std::string> servers;
    std::istringstream lines{std::string(resolveFile)};
    std::string keyword;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string server;
        if (words >> keyword >> server && keyword == "nameserver") servers.push_back(server);
    }
    return servers;
}

}  // namespace platform::systemvpn
