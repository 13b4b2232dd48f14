#pragma once

// The helper program, hosting the system VPN service, for the tests that run the client library
// (or a back-end over it) against a responder in the network bed. A test target that includes it
// defines TAVRIN_HELPER_PROGRAM as the helper program's path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/systemvpn/service/ViciSession.h"
#include "testbed/ChildProcess.h"
#include "testbed/Files.h"
#include "testbed/NetworkBed.h"
#include "testbed/StagingFolder.h"

#ifndef TAVRIN_HELPER_PROGRAM
#error "TAVRIN_HELPER_PROGRAM must name the helper program"
#endif

namespace platform::systemvpn::testing {

inline std::string readText(const std::filesystem::path& file) { return testbed::readFile(file).value_or(""); }

// The helper program under a root of the test, in the bed's client namespace, as the test's
// child; its output in a log of the root.
class HelperRun {
public:
    HelperRun(const testbed::NetworkBed& bed, const std::filesystem::path& trustAnchors) {
        const auto configFolder = root() / "etc/tavrin-helper";
        std::filesystem::create_directories(configFolder);
        ::chmod((root() / "etc").c_str(), 0755);
        ::chmod(configFolder.c_str(), 0755);
        std::ofstream(configFolder / "helper.conf")
            << "allowed_uid=65534\nnft=/usr/sbin/nft\nip=/usr/sbin/ip\nunshare=/usr/bin/unshare\n"
               "charon=/usr/sbin/charon-systemd\nproxy_backend=record\nsystemvpn_trust_anchors="
            << trustAnchors.string() << "\n";
        ::chmod((configFolder / "helper.conf").c_str(), 0644);
        const int log = ::open(logFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        auto child = testbed::ChildProcess::spawn(
            {.arguments = {"ip", "netns", "exec", bed.client().name(), TAVRIN_HELPER_PROGRAM, "serve", "--root", root().string()},
             .environment = testbed::environmentWith({}),
             .standardOutput = log,
             .standardError = log});
        ::close(log);
        if (!child) {
            ADD_FAILURE() << child.error();
            return;
        }
        child_.emplace(std::move(*child));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!testbed::acceptsConnections(socket())) {
            if (child_->hasExited() || std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the helper did not open its sockets: " << readText(logFile());
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~HelperRun() { stop(); }

    bool stop() {
        const bool ended = child_ && child_->stop(std::chrono::seconds(15));
        child_.reset();
        return ended;
    }

    std::filesystem::path root() const { return folder_.path(); }
    std::filesystem::path socket() const { return root() / "run/tavrin-helper/systemvpn.sock"; }
    std::filesystem::path charonFolder() const { return root() / "run/tavrin-helper/private/systemvpn"; }
    std::filesystem::path logFile() const { return root() / "helper.log"; }
    // The helper's own log, its charon's, and the stored configurations.
    std::string everyLog() const {
        std::string text = readText(logFile()) + readText(charonFolder() / "charon.log");
        for (const auto& entry : std::filesystem::directory_iterator(root() / "var/lib/tavrin-helper/systemvpn")) {
            text += readText(entry.path());
        }
        return text;
    }
    // The helper's line naming the ESP path this machine gave ("IPsec back-end: …"); empty
    // before the first start.
    std::string ipsecBackendLine() const {
        const auto log = readText(logFile());
        const auto at = log.find("IPsec back-end: ");
        return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    }
    // The EAP secrets the helper's charon holds.
    std::vector<std::string> loadedSecrets() const {
        auto session = platform::systemvpn::ViciSession::connect(charonFolder() / "charon.vici", std::chrono::seconds(5));
        if (!session) return {"(charon unreachable)"};
        const auto keys = (*session)->command("get-shared", {});
        if (!keys) return {"(get-shared failed)"};
        const auto* list = keys->list("keys");
        return list ? *list : std::vector<std::string>{};
    }

private:
    // Enterable by everyone, so that a caller of another uid reaches the socket.
    testbed::StagingFolder folder_;
    std::optional<testbed::ChildProcess> child_;
};

}  // namespace platform::systemvpn::testing
