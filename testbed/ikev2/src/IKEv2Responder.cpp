/*
 * Runs strongSwan's charon in the bed's server namespace and controls it with swanctl through a
 * socket of its own. Starting goes in a fixed order: addresses, certificate files, the two
 * configurations, the daemon, and the load once the socket accepts connections. Each answered
 * address gets a named connection, and the map from address to name lets one be terminated without
 * the others. The counts come from searching the daemon's log file, so they cover everything since
 * it began.
 */
#include "testbed/IKEv2Responder.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "testbed/Files.h"

namespace testbed {

namespace {

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
    ::chmod(file.c_str(), 0600);
}


// swanctl.conf quotes: the test's own values, quoted so that blanks and quotes pass.
std::string swanctlQuoted(const std::string& text) {
    // A backslash goes before each quote and backslash, so that neither ends the string early: a"b
    // becomes "a\"b".
    std::string result = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') result += '\\';
        result += c;
    }
    return result + "\"";
}

}  // namespace

std::expected<std::unique_ptr<IKEv2Responder>, std::string> IKEv2Responder::start(NetworkBed& bed,
                                                                                   const TestCertificateAuthority& authority,
                                                                                   Options options) {
    // The constructor is private, so make_unique cannot reach it. On an early return the
    // destructor runs stop, which does nothing while pid_ is 0.
    std::unique_ptr<IKEv2Responder> responder(new IKEv2Responder(bed, bed.folder() / "ikev2-responder"));
    const auto& folder = responder->folder_;
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);

    // Addresses: the extra ones on the server's link, and the address behind it on its lo.
    std::vector<std::string> all = options.addresses;
    // Refused addresses are put on the link like the others but get no connection below, so the
    // host is reachable and IKE is turned down there.
    all.insert(all.end(), options.refusedAddresses.begin(), options.refusedAddresses.end());
    for (const auto& address : all) {
        // The bed has already set up its own server addresses, and adding one again would be an
        // error.
        if (address == NetworkBed::kServerAddress || address == NetworkBed::kServerAddress6) continue;
        if (auto added = bed.server().ip({"addr", "add", address + "/24", "dev", "s0"}); !added) return std::unexpected(added.error());
    }
    for (const auto& [address, prefix] : {std::pair{std::string(kBehind), "/32"}, std::pair{std::string(kBehind6), "/128"}}) {
        if (auto added = bed.server().ip({"addr", "add", address + prefix, "dev", "lo"}); !added) return std::unexpected(added.error());
    }

    // The leaf is issued for the answered addresses alone, which are also the ids that the
    // connections present.
    const auto identity = authority.issueLeaf(options.addresses, {});
    // The chain must hold the leaf first and the intermediate second; at() throws if either is
    // absent.
    writeText(folder / "x509" / "leaf.pem", identity.chainPEM.at(0));
    writeText(folder / "x509ca" / "intermediate.pem", identity.chainPEM.at(1));
    writeText(folder / "private" / "leaf.pem", identity.privateKeyPEM);

    // The log and the control socket lie in the bed's folder, away from any other charon on the
    // machine. flush_line writes each line out at once, which the counts need because they read
    // the file while the daemon runs.
    writeText(folder / "strongswan.conf",
              "charon-systemd {\n"
              "    load = random nonce openssl kdf pem pkcs1 pkcs8 x509 revocation constraints pubkey kernel-libipsec "
              "kernel-netlink socket-default vici eap-identity eap-mschapv2\n"
              "    journal {\n        default = -1\n    }\n"
              "    filelog {\n        responder {\n            path = " + (folder / "charon.log").string() +
              "\n            default = 1\n            flush_line = yes\n        }\n    }\n"
              "    plugins {\n        vici {\n            socket = unix://" + (folder / "charon.vici").string() +
              "\n        }\n    }\n"
              "}\n");

    std::ostringstream conf;
    conf << "connections {\n";
    for (std::size_t index = 0; index < options.addresses.size(); ++index) {
        const auto name = "r" + std::to_string(index + 1);
        // Names count from 1: the first address gets "r1", the second "r2". terminate later finds
        // the name here, so it must equal the section name written below.
        responder->connections_.emplace(options.addresses[index], name);
        conf << "    " << name << " {\n"
             << "        version = 2\n"
             << "        local_addrs = " << options.addresses[index] << "\n"
             << "        pools = pool\n"
             << "        encap = yes\n"
             << "        send_cert = always\n"
             << "        local {\n            auth = pubkey\n            certs = leaf.pem\n            id = "
             << options.addresses[index] << "\n        }\n"
             << "        remote {\n            auth = eap-mschapv2\n            eap_id = %any\n        }\n"
             << "        children {\n            net {\n                local_ts = 0.0.0.0/0\n            }\n        }\n"
             << "    }\n";
    }
    conf << "}\nsecrets {\n";
    // The index keeps the section names apart ("eap-0", "eap-1"), so names and passwords need
    // quoting only as values.
    for (std::size_t index = 0; index < options.users.size(); ++index) {
        conf << "    eap-" << index << " {\n        id = " << swanctlQuoted(options.users[index].name)
             << "\n        secret = " << swanctlQuoted(options.users[index].password) << "\n    }\n";
    }
    conf << "}\npools {\n    pool {\n        addrs = " << kPool << "\n        dns = " << kDNSServer << "\n    }\n}\n";
    writeText(folder / "swanctl.conf", conf.str());

    // The variable is set through env, which then replaces itself with charon, so the pid stays
    // that of the daemon.
    auto pid = bed.startDaemon(bed.server(), "ikev2-responder",
                               {"env", "STRONGSWAN_CONF=" + (folder / "strongswan.conf").string(), "/usr/sbin/charon-systemd"});
    if (!pid) return std::unexpected(pid.error());
    // Stored before anything else can fail, so that each return below ends the daemon through the
    // destructor.
    responder->pid_ = *pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A started process does not yet listen, and swanctl would fail without the socket. It is
    // tried every 20 ms for about 10 s, and the error then carries the daemon's output.
    while (!testbed::acceptsConnections(folder / "charon.vici")) {
        if (std::chrono::steady_clock::now() > deadline) {
            return std::unexpected("the responder's charon did not open its socket: " + bed.daemonLog("ikev2-responder"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (auto loaded = responder->swanctl({"--load-all", "--noprompt", "--file", (folder / "swanctl.conf").string()}); !loaded) {
        return std::unexpected(loaded.error());
    }
    return responder;
}

IKEv2Responder::~IKEv2Responder() { stop(); }

// Setting pid_ to 0 makes a second call harmless, as when a test stops the responder and the
// destructor follows.
void IKEv2Responder::stop() {
    if (pid_ != 0) bed_.stopDaemon(pid_);
    pid_ = 0;
}

// Puts the program name in front and this responder's socket at the end. Without the --uri,
// swanctl would turn to its default socket and miss this daemon.
std::expected<void, std::string> IKEv2Responder::swanctl(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "swanctl");
    arguments.insert(arguments.end(), {"--uri", "unix://" + (folder_ / "charon.vici").string()});
    auto ran = bed_.run(bed_.server(), arguments);
    if (!ran) return std::unexpected(ran.error());
    return {};
}

// A log that cannot be read counts as empty, so both counts are then 0.
std::string IKEv2Responder::log() const { return readFile(folder_ / "charon.log").value_or(""); }

// Each search resumes after the previous match, so matches do not overlap. The text must not be
// empty, or the search would stay in place for ever.
int IKEv2Responder::countLog(const std::string& text) const {
    const auto whole = log();
    int count = 0;
    for (auto at = whole.find(text); at != std::string::npos; at = whole.find(text, at + text.size())) ++count;
    return count;
}

// The bracket closes the SA's number, as in "r1[1] established between"; a CHILD_SA is logged with
// braces and so is not counted.
int IKEv2Responder::establishedCount() const { return countLog("] established between "); }
int IKEv2Responder::attemptCount() const { return countLog("parsed IKE_SA_INIT request"); }

void IKEv2Responder::terminateAll() {
    // A connection without an SA does not stop the loop, because terminate drops swanctl's error.
    for (const auto& [address, name] : connections_) terminate(address);
}

void IKEv2Responder::terminate(const std::string& address) {
    const auto found = connections_.find(address);
    // An address without a connection, such as a refused one, is passed over silently.
    if (found == connections_.end()) return;
    // A connection without an SA has nothing to terminate; swanctl then says so and fails.
    (void)swanctl({"--terminate", "--ike", found->second, "--force", "--timeout", "5"});
}

}  // namespace testbed
