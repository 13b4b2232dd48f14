#include "DemoBed.h"

#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process/SocketTable.h"
#include "testbed/Files.h"

namespace testbed::demo {

namespace {

// The deployment's host names (deploy/testbed.cmake), all answered by the fake backend.
constexpr const char* kDeploymentHosts =
    "api.tavrin.test auth1.tavrin.test auth2.tavrin.test www.tavrin.test reports.tavrin.test "
    "usage.tavrin.test";
// The build's what-is-my-address service, answered by the internet host.
constexpr const char* kAddressService = "api.ipify.org";
// Where the demonstration asks the service itself: answered the same, not taken for the client's.
constexpr const char* kOwnLookPath = "/demo";
constexpr const char* kProxyPassword = "demo-proxy";
// The first of the client's local proxy ports, free in the client namespace.
constexpr std::uint16_t kLocalProxyPort = 1080;

// curl fetching the what-is-my-address service's `path`, the way the system routes it or through
// the local proxy.
std::vector<std::string> fetchArguments(bool throughTheProxy, const std::string& path) {
    std::vector<std::string> arguments{"curl"};
    if (throughTheProxy)
        arguments.insert(arguments.end(), {"--socks5", "127.0.0.1:" + std::to_string(kLocalProxyPort)});
    arguments.push_back(std::string("http://") + kAddressService + path);
    return arguments;
}

std::expected<void, std::string> writeFile(const std::filesystem::path& file, const std::string& text,
                                           mode_t mode) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream(file) << text;
    if (error || ::chmod(file.c_str(), mode) != 0) return std::unexpected("cannot write " + file.string());
    return {};
}

}  // namespace

// The internet host's what-is-my-address service: plain HTTP on port 80, answering with the
// address the request came from.
class AddressEcho {
public:
    explicit AddressEcho(const NetworkNamespace& net) {
        server_.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
            {
                const std::lock_guard lock(mutex_);
                seen_ = request.remote_addr;
            }
            response.set_content(request.remote_addr + "\n", "text/plain");
        });
        server_.Get(kOwnLookPath, [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.remote_addr + "\n", "text/plain");
        });
        // The listening socket is made inside the net namespace; accepting needs no thread there.
        bound_ = net.runInside([this] { return server_.bind_to_port(NetworkBed::kInternetHost, 80); })
                     .value_or(false);
        if (bound_) thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~AddressEcho() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    bool bound() const { return bound_; }
    std::string seen() const {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    httplib::Server server_;
    bool bound_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string seen_;
};

std::expected<std::unique_ptr<DemoBed>, std::string> DemoBed::create(const Options& options) {
    std::unique_ptr<DemoBed> made(new DemoBed());
    if (auto built = made->build(options); !built) return std::unexpected(built.error());
    return made;
}

DemoBed::~DemoBed() {
    if (helperPid_ && bed_) bed_->stopDaemon(*helperPid_);
}

std::expected<void, std::string> DemoBed::build(const Options& options) {
    auto bed = NetworkBed::create("demo",
                                  {.wireguardServer = true, .openvpnServer = true, .openvpnTcpServer = true});
    if (!bed) return std::unexpected(bed.error());
    bed_ = std::move(*bed);
    auto responder =
        IKEv2Responder::start(*bed_, authority_,
                              {.addresses = {NetworkBed::kServerAddress},
                               .refusedAddresses = {},
                               .users = {{NetworkBed::kOpenvpnUsername, NetworkBed::kOpenvpnPassword}}});
    if (!responder) return std::unexpected(responder.error());
    responder_ = std::move(*responder);
    // The proxy's far end hangs off the internet: its link and route go into the net namespace.
    auto farEnd = bed_->net().runInside([this] { return ProxyFarEnd::create(kProxyPassword, authority_); });
    if (!farEnd) return std::unexpected(farEnd.error());
    if (!*farEnd) return std::unexpected(farEnd->error());
    farEnd_ = std::move(**farEnd);
    // The proxy carries the client's connections to the internet host only when the far end
    // reaches both.
    if (auto routed = farEnd_->hangOffTheBed(); !routed) return routed;
    echo_ = std::make_unique<AddressEcho>(bed_->net());
    if (!echo_->bound()) return std::unexpected("nothing listens on the internet host's port 80");
    if (auto served = serveTheDeployment(); !served) return served;
    // The installation pins the backend to the bed's intermediate, as a deployment ships its own.
    const auto& pinned = authority_.intermediate().der;
    if (auto written = writeFile(options.prefix / "share/tavrin/backend.cer",
                                 std::string(pinned.begin(), pinned.end()), 0644);
        !written) {
        return written;
    }
    // Every region of every protocol leads to the bed's server. A WireGuard session admits the key
    // the client sends into the bed's server, as the real session servers do.
    using enum BedServerList::Protocol;
    answerWithTheBed(*backend_, *sessionServer_, *bed_,
                     {.lists = {{udp, {}},
                                {tcp, {}},
                                {ipsec, {IKEv2Responder::kDNSServer}},
                                {wg, {NetworkBed::kWireguardServerAddress}}},
                      .admitSessionKeys = true});
    // The backend sends the proxy's password reversed by characters.
    backend_->setAnswer("POST", "/api/server/xi/", ProxyFarEnd::serverAnswer("yxorp-omed"));
    return installHelper(options);
}

// The backend and the session server listen on the client namespace's loopback; the deployment's
// names lead there, port 443 to the backend's port, and the namespace trusts the bed's root only.
std::expected<void, std::string> DemoBed::serveTheDeployment() {
    const auto& client = bed_->client();
    const auto identity = authority_.issueLeaf(
        {"127.0.0.1"}, {"api.tavrin.test", "auth1.tavrin.test", "auth2.tavrin.test", "localhost"});
    auto backend = client.runInside([&] { return std::make_unique<FakeBackend>(identity); });
    auto sessionServer = client.runInside([&] { return std::make_unique<TlsTestServer>(authority_); });
    if (!backend || !sessionServer)
        return std::unexpected("the backend cannot listen in the client namespace");
    backend_ = std::move(*backend);
    sessionServer_ = std::move(*sessionServer);
    issuer_ = std::make_unique<FakeTokenIssuer>(*backend_);

    const auto domain = backend_->domain();  // https://127.0.0.1:<port>
    const auto port = domain.substr(domain.rfind(':') + 1);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"nft", "add", "table", "ip", "tavrin_demo"},
          {"nft", "add", "chain", "ip", "tavrin_demo", "out", "{ type nat hook output priority -100 ; }"},
          {"nft", "add", "rule", "ip", "tavrin_demo", "out", "ip", "daddr", "127.0.0.1", "tcp", "dport",
           "443", "redirect", "to", ":" + port}}) {
        if (auto done = bed_->run(client, command); !done) return std::unexpected(done.error());
    }
    const auto etc = std::filesystem::path("/etc/netns") / client.name();
    if (auto written =
            writeFile(etc / "hosts",
                      std::string("127.0.0.1 localhost ") + kDeploymentHosts + "\n::1 localhost\n" +
                          NetworkBed::kInternetHost + " " + kAddressService + "\n",
                      0644);
        !written) {
        return written;
    }
    // `ip netns exec` puts this folder over /etc/ssl: the client trusts the bed's root and no other.
    if (auto written = writeFile(etc / "ssl/certs/ca-certificates.crt", authority_.root().pem, 0644);
        !written) {
        return written;
    }
    for (const auto& folder : {etc / "ssl", etc / "ssl/certs"}) ::chmod(folder.c_str(), 0755);
    return {};
}

// The installer as the client runs it through pkexec, under a root of its own; without systemd it
// leaves a daemon behind, which is ended (the bed made this process its subreaper) and replaced by
// a helper serving in the foreground, a child of the bed.
std::expected<void, std::string> DemoBed::installHelper(const Options& options) {
    helperRoot_ = staging_.path() / "helper";
    helperLink_ = bed_->newWireguardInterface('h');
    const auto configuration = helperRoot_ / "etc/tavrin-helper/helper.conf";
    if (auto written = writeFile(configuration,
                                 "nft=/usr/sbin/nft\nip=/usr/sbin/ip\nproxy_backend=record\n"
                                 "wireguard_go=/usr/bin/wireguard-go\nwireguard_interface=" +
                                     helperLink_ +
                                     "\nopenvpn=/usr/sbin/openvpn\ncharon=/usr/sbin/charon-systemd\n"
                                     "unshare=/usr/bin/unshare\nsystemvpn_trust_anchors=" +
                                     authority_.root().pemPath.string() + "\n",
                                 0644);
        !written) {
        return written;
    }
    for (auto folder = configuration.parent_path(); folder != staging_.path();
         folder = folder.parent_path()) {
        ::chmod(folder.c_str(), 0755);
    }
    const auto installed =
        bed_->run(bed_->client(), {(options.prefix / "libexec/tavrin/tavrin-helper").string(), "install",
                                   "--uid", std::to_string(options.uid), "--client-exe",
                                   (options.prefix / "bin/tavrin").string(), "--root", helperRoot_.string()});
    if (!installed) return std::unexpected("tavrin-helper install: " + installed.error());
    const auto runFolder = helperRoot_ / "run/tavrin-helper";
    if (const auto pidText = readFile(runFolder / "tavrin-helper.pid")) {
        const pid_t daemon = std::stoi(*pidText);
        ::kill(daemon, SIGTERM);
        if (!bed_->reapAdopted(daemon)) return std::unexpected("the installer's helper did not end");
    }
    auto helper = bed_->startDaemon(bed_->client(), "helper",
                                    {(helperRoot_ / "usr/local/libexec/tavrin-helper/tavrin-helper").string(),
                                     "serve", "--root", helperRoot_.string()});
    if (!helper) return std::unexpected(helper.error());
    helperPid_ = *helper;
    for (int tries = 0; tries < 100 && !acceptsConnections(runFolder / "helper.sock"); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!acceptsConnections(runFolder / "helper.sock")) {
        return std::unexpected("the helper does not serve: " + bed_->daemonLog("helper"));
    }
    return {};
}

std::optional<std::string> DemoBed::tunnelLink() const {
    // The link the client's traffic to the internet takes now: a link that stays after its
    // tunnel ended (strongSwan's ipsec0) carries nothing, and the bed's own link c0 is no tunnel.
    const auto route = bed_->run(bed_->client(), {"ip", "-o", "route", "get", NetworkBed::kInternetHost});
    if (!route) return std::nullopt;
    const auto at = route->find(" dev ");
    if (at == std::string::npos) return std::nullopt;
    const auto start = at + 5;
    const std::string link = route->substr(start, route->find(' ', start) - start);
    if (link.empty() || link == "c0") return std::nullopt;
    return link;
}

bool DemoBed::received(const std::string& path) const {
    for (const auto& request : backend_->requests()) {
        if (request.path == path) return true;
    }
    return false;
}

std::string DemoBed::addressSeen() const { return echo_ ? echo_->seen() : std::string(); }

bool DemoBed::proxyListens() const {
    return bed_->client()
        .runInside([] {
            return !platform::socketsOnPort(kLocalProxyPort)
                        .value_or(std::vector<platform::PortSocket>{})
                        .empty();
        })
        .value_or(false);
}

std::string DemoBed::fetchCommand(bool throughTheProxy) const {
    std::string command = "ip netns exec " + bed_->client().name();
    for (const auto& argument : fetchArguments(throughTheProxy, "/")) command += " " + argument;
    return command;
}

std::string DemoBed::addressSeenNow(bool throughTheProxy) const {
    auto arguments = fetchArguments(throughTheProxy, kOwnLookPath);
    // A request the kill switch drops gets no answer at all.
    arguments.insert(arguments.begin() + 1, {"--silent", "--max-time", "3"});
    auto answer = bed_->run(bed_->client(), arguments);
    if (!answer) return {};
    while (!answer->empty() && answer->back() == '\n') answer->pop_back();
    return *answer;
}

std::expected<void, std::string> DemoBed::holdTunnelAnswers(bool held) const {
    if (!held) {
        if (auto done = bed_->run(bed_->server(), {"nft", "delete", "table", "inet", "demo_hold"}); !done)
            return std::unexpected(done.error());
        return {};
    }
    const auto rules = staging_.path() / "hold.nft";
    if (auto written = writeFile(rules,
                                 "table inet demo_hold {\n"
                                 "  chain input {\n"
                                 "    type filter hook input priority 0; policy accept;\n"
                                 "    udp dport " +
                                     std::to_string(NetworkBed::kWireguardPort) +
                                     " drop\n"
                                     "  }\n"
                                     "}\n",
                                 0600);
        !written) {
        return written;
    }
    if (auto done = bed_->run(bed_->server(), {"nft", "-f", rules.string()}); !done)
        return std::unexpected(done.error());
    return {};
}

}  // namespace testbed::demo
