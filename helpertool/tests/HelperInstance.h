#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testbed/ChildProcess.h"
#include "testbed/NetworkNamespace.h"
#include "testbed/StagingFolder.h"

namespace helpertool::testing {

// What came back for one call of the probe: "reply <json>", "error <message>" or "closed".
struct ProbeAnswer {
    std::string kind;
    std::string text;
};

// A folder for a helper's root or a copy the helper must trust: root's, enterable by the uids
// the tests call as, with no parent another user can write.
using TrustedFolder = testbed::StagingFolder;

// The probe, staged once per test program where every uid can run it: the program a peer check
// sees for every call.
const testbed::StagedProgram& stagedProbe();

// A whole helper installation under a temporary root, its program started in the foreground
// inside a network namespace of the test, as the test's child. Everything goes on every path.
class HelperInstance {
public:
    struct Options {
        std::string config;                       // helper.conf's text
        std::optional<std::string> resolverFile;  // the namespace's /etc/resolv.conf
        bool groupWritableRunFolder;
        // A namespace of the test's own (a bed's client) instead of a new one; it must outlive
        // the instance, and its resolver file is the owner's.
        const testbed::NetworkNamespace* space;
    };
    static Options options(std::string config, std::optional<std::string> resolverFile = std::nullopt,
                           bool groupWritableRunFolder = false, const testbed::NetworkNamespace* space = nullptr) {
        return {.config = std::move(config), .resolverFile = std::move(resolverFile),
                .groupWritableRunFolder = groupWritableRunFolder, .space = space};
    }

    // The default configuration: nft and ip of this machine, the record proxy, uid 65534 allowed.
    static std::string defaultConfig();

    // Fails with a message when the helper could not be started or did not open its socket.
    static std::expected<std::unique_ptr<HelperInstance>, std::string> start(Options options);
    ~HelperInstance();

    // Starts the helper again over the same root (after stop() or kill()).
    std::expected<void, std::string> restart();
    // SIGTERM, then waits: true when it ended on it.
    bool stop();
    // SIGKILL, then waits: a crash.
    void kill();
    // True once the helper ended by itself within the bound.
    bool waitForExit();

    // One call through the probe, as root or as another uid (setpriv).
    ProbeAnswer call(const std::string& selector, const std::string& arguments,
                     std::optional<uid_t> asUid = std::nullopt) const;
    // `nft list tables` and `nft list table …` inside the namespace; the text printed.
    std::string nft(const std::vector<std::string>& arguments) const;

    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path socket() const;
    std::filesystem::path resolverFile() const;
    const testbed::NetworkNamespace& space() const { return *space_; }

private:
    HelperInstance() = default;
    std::expected<void, std::string> launch();

    TrustedFolder folder_;
    std::unique_ptr<testbed::NetworkNamespace> namespace_;
    const testbed::NetworkNamespace* space_ = nullptr;
    std::optional<testbed::ChildProcess> child_;
    bool ownsResolverFolder_ = false;
};

// The helper started, or null with the reason added to the test's failures.
std::unique_ptr<HelperInstance> startHelper(HelperInstance::Options options);

std::string readText(const std::filesystem::path& file);

}  // namespace helpertool::testing
