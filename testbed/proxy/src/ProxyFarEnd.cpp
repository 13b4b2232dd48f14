/*
 * Builds the remote side of a Shadowsocks connection out of real daemons in a separate network
 * namespace. `create` makes the object and hands over to `setUp`, which joins the namespaces,
 * writes the configuration files and then launches the servers one by one through `start`, which
 * waits until a port is in use. A failure at any step comes back as text, and the half-built
 * object cleans up through its destructor. `enterOwnNetworkNamespace` has to run before `create`,
 * because the near end of the link and the default route land in the caller's namespace.
 * `hangOffTheBed` adds routes to a far end that is already built.
 */
#include "testbed/ProxyFarEnd.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/process/SocketTable.h"
#include "testbed/FakeAnswer.h"
#include "testbed/NetworkBed.h"
#include "testbed/RunProgram.h"
#include "testbed/TestCertificateAuthority.h"
#include "testbed/WaitFor.h"

namespace testbed {
namespace {

// Used in the server's configuration, in the front's redirect and in the wait for the server,
// which must agree. A proxy connection without TLS arrives on 8388 at the front and goes on to
// 8389.
constexpr std::uint16_t kShadowsocksPort = 8389;  // the plain server, on the far loopback

// Turns both kinds of failure into one error: the program could not be run, or it ended with a
// non-zero status. The message quotes the first two arguments, as in "ip link: ...", so a command
// needs at least two.
std::expected<void, std::string> run(const std::vector<std::string>& arguments) {
    const auto result = runProgram(arguments);
    if (!result) return std::unexpected(result.error());
    if (result->exitStatus != 0) return std::unexpected(arguments[0] + " " + arguments[1] + ": " + result->output);
    return {};
}

// The temporary stream is closed before `chmod` runs. A file that could not be created shows up
// here as a failed `chmod`. Mode 0600 keeps the password and the private key to the owner.
std::expected<void, std::string> writePrivately(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
    if (::chmod(path.c_str(), 0600) != 0) return std::unexpected("cannot write " + path.string());
    return {};
}

}  // namespace

// The same name goes into the plug-in's options and into the answer, and it has to fit the leaf
// that `otherLeafIdentity` supplies.
std::string_view ProxyFarEnd::tlsHost() { return TestCertificateAuthority::kOtherName; }

// `tls` switches two fields together: true gives port 8443 and `plugin_tls` 1, false gives 8388
// and 0. The plug-in's path and host are sent in both cases. The password goes in as given, so the
// caller does the reversing. The servers run with `kCipher`, so another `cipher` describes a
// server that this far end does not have.
FakeAnswer ProxyFarEnd::serverAnswer(const std::string& password, bool tls, std::string_view cipher) {
    return FakeAnswer::json({{"success", true},
                             {"data",
                              {{"region", "nl-ams"},
                               {"regionName", "Amsterdam"},
                               {"regionDescription", "Netherlands, Amsterdam"},
                               {"type", 1},
                               {"protocol", "sws"},
                               {"port", tls ? kTLSPort : kPlainPort},
                               {"host", kServerAddress},
                               {"password", password},
                               {"encryption", cipher},
                               {"plugin_tls", tls ? 1 : 0},
                               {"plugin_path", kWebSocketPath},
                               {"plugin_host", tlsHost()}}}});
}

std::expected<void, std::string> ProxyFarEnd::enterOwnNetworkNamespace() {
    if (::unshare(CLONE_NEWNET) != 0) return std::unexpected(std::string("unshare: ") + std::strerror(errno));
    return run({"ip", "link", "set", "lo", "up"});
}

std::expected<std::unique_ptr<ProxyFarEnd>, std::string> ProxyFarEnd::create(const std::string& password,
                                                                              const TestCertificateAuthority& authority) {
    // The constructor is private, so `make_unique` cannot call it. Owning the object before
    // `setUp` runs means that an early return also stops the daemons started so far.
    std::unique_ptr<ProxyFarEnd> farEnd(new ProxyFarEnd());
    if (auto made = farEnd->setUp(password, authority); !made) return std::unexpected(made.error());
    return farEnd;
}

ProxyFarEnd::~ProxyFarEnd() {
    // Daemons are stopped while the namespace and the folder with their files still exist; the
    // members go afterwards, in reverse order of declaration.
    for (auto& daemon : daemons_) daemon.stop();
}

std::expected<void, std::string> ProxyFarEnd::setUp(const std::string& password, const TestCertificateAuthority& authority) {
    auto created = NetworkNamespace::create("tvr-pxe-");
    if (!created) return std::unexpected(created.error());
    space_ = std::move(*created);

    // The pid keeps two test processes apart, and the names stay short: "pxa" with a seven-digit
    // pid is 10 characters, within Linux's limit of 15 for an interface name. A second far end
    // made by the same process in the same namespace would ask for a name already taken.
    const std::string near = "pxa" + std::to_string(::getpid());
    const std::string far = "pxb" + std::to_string(::getpid());
    const std::string client(kClientAddress);
    const std::string server(kServerAddress);
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"ip", "link", "add", near, "type", "veth", "peer", "name", far, "netns", space_->name()},
             {"ip", "addr", "add", client + "/24", "dev", near},
             {"ip", "link", "set", near, "up"},
             {"ip", "route", "add", "default", "via", server}}) {
        if (auto done = run(command); !done) return done;
    }
    // The far loopback is needed too, since the front reaches the plain server over 127.0.0.1.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"addr", "add", server + "/24", "dev", far}, {"link", "set", far, "up"}, {"link", "set", "lo", "up"}}) {
        if (auto done = space_->ip(arguments); !done) return done;
    }

    const auto& folder = folder_.path();
    // The page has a subfolder of its own, so the HTTP server does not offer the key and the
    // configurations in the folder above.
    std::filesystem::create_directories(folder / "www");
    std::ofstream(folder / "www" / "index.html") << kPage;
    const auto identity = authority.otherLeafIdentity();
    std::string chain;
    // One PEM file can hold several certificates, so the chain is joined in the order the
    // authority gives.
    for (const auto& pem : identity.chainPEM) chain += pem;
    const nlohmann::json plain{{"server", "127.0.0.1"},           {"server_port", kShadowsocksPort},
                               {"password", password},            {"method", std::string(kCipher)},
                               {"mode", "tcp_only"}};
    // Copied from the plain configuration, so password and cipher stay the same for both servers;
    // the address, the port and the plug-in differ.
    auto tls = plain;
    tls["server"] = "0.0.0.0";
    tls["server_port"] = kTLSPort;
    tls["plugin"] = "/usr/bin/ss-v2ray-plugin";
    // The options are one string split at semicolons, so none of the values may contain one.
    tls["plugin_opts"] = "server;tls;host=" + std::string(tlsHost()) + ";path=" + std::string(kWebSocketPath) +
                         ";cert=" + (folder / "chain.pem").string() + ";key=" + (folder / "key.pem").string();
    // The front takes the multiplexed connections apart, as the plug-in's server does, and hands
    // each to the plain server.
    const nlohmann::json front{
        {"log", {{"loglevel", "warning"}}},
        {"inbounds", {{{"listen", "0.0.0.0"}, {"port", kPlainPort}, {"protocol", "dokodemo-door"},
                       {"settings", {{"address", "v1.mux.cool"}, {"network", "tcp"}}}}}},
        {"outbounds", {{{"protocol", "freedom"},
                        {"settings", {{"redirect", "127.0.0.1:" + std::to_string(kShadowsocksPort)}}}}}}};
    // All files are written before the first daemon starts, since the daemons read them at launch
    // and tls.json names the two PEM files.
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"chain.pem", chain}, {"key.pem", identity.privateKeyPEM}, {"plain.json", plain.dump()},
             {"tls.json", tls.dump()}, {"front.json", front.dump()}}) {
        if (auto written = writePrivately(folder / name, text); !written) return written;
    }

    // Bound to all addresses, so the page can be fetched over the link as well as from inside the
    // far namespace.
    if (auto started = start({"/usr/bin/python3", "-m", "http.server", std::to_string(kPagePort), "--bind", "0.0.0.0",
                              "--directory", (folder / "www").string()},
                             kPagePort);
        !started) {
        return started;
    }
    // Started before the front, so that the front's redirect target is already listening when the
    // front opens its port.
    if (auto started = start({"/usr/bin/ss-server", "-c", (folder / "plain.json").string()}, kShadowsocksPort); !started) {
        return started;
    }
    if (auto started = start({TAVRIN_V2RAY_PATH, "-config", (folder / "front.json").string()}, kPlainPort); !started) {
        return started;
    }
    // The last launch decides the result of the whole set-up.
    return start({"/usr/bin/ss-server", "-c", (folder / "tls.json").string()}, kTLSPort);
}

std::expected<void, std::string> ProxyFarEnd::hangOffTheBed() const {
    // The far end knows just its own /24, so without these routes it could not send to the bed's
    // client or to the internet host. An address without a prefix length makes a route to that
    // single host, here through the near end, 10.77.0.1. A second call fails, because the routes
    // already exist.
    for (const auto* address : {NetworkBed::kClientAddress, NetworkBed::kInternetHost}) {
        if (auto routed = space_->ip({"route", "add", address, "via", std::string(kClientAddress)});
            !routed) {
            return routed;
        }
    }
    return {};
}

std::expected<void, std::string> ProxyFarEnd::start(const std::vector<std::string>& command, std::uint16_t port) {
    // `ip netns exec` enters the namespace and then becomes the command itself, so the child's pid
    // is the daemon's.
    std::vector<std::string> arguments{"ip", "netns", "exec", space_->name()};
    arguments.insert(arguments.end(), command.begin(), command.end());
    auto daemon = ChildProcess::spawn({.arguments = arguments, .environment = environmentWith({})});
    if (!daemon) return std::unexpected(daemon.error());
    // Stored before the wait, so a daemon that never opens its port is still stopped by the
    // destructor.
    daemons_.push_back(std::move(*daemon));
    // The socket table differs per namespace, so the look-up runs inside the far one. A failed
    // entry or a failed look-up counts as not listening yet, and the wait goes on.
    const bool listening = waitFor([&] {
        return space_->runInside([port] { return !platform::socketsOnPort(port).value_or(std::vector<platform::PortSocket>{}).empty(); })
            .value_or(false);
    });
    if (!listening) return std::unexpected(command[0] + " never listened on " + std::to_string(port));
    return {};
}

}  // namespace testbed
