#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"
#include "sorvex/ProxyCoreRunning.h"

namespace tessary {
class Command;
}

namespace sorvex {

// Starts the proxy core, the resource "v2ray" of the bundle folder "com.tavrin.macos.v2ray",
// as a child process on a document, and holds the command that runs it. The core's lines go to
// the log, except those that record a connection made through it: the log keeps no browsing
// history.
class ProxyRunner final : public ProxyCoreRunning,
                          public bedrune::Loggable<ProxyRunner>,
                          public std::enable_shared_from_this<ProxyRunner> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "ProxyRunner";
    static constexpr std::string_view kBundleIdentifier = "com.tavrin.macos.v2ray";
    static constexpr std::string_view kCoreResourceName = "v2ray";
    static constexpr std::chrono::seconds kSelfTestBound{10};

    // The bundle folder in the main bundle's resource folder.
    static std::shared_ptr<ProxyRunner> create();
    static std::shared_ptr<ProxyRunner> create(std::filesystem::path bundleFolder);

    ProxyRunner(Private, std::optional<std::filesystem::path> bundleFolder);

    // The canonical path of the core: the bundle folder must carry the identifier and its
    // resource a link that resolves. Never a search of the PATH.
    std::optional<std::filesystem::path> corePath() const;

    // Checks the document with the configuration model; one the model does not vouch for goes
    // through the core's own test run first (bounded; a run past the bound is terminated). Only a
    // document vouched for or accepted replaces the held command, whose core is terminated, by a
    // new one. False, with the held command untouched, when the core is missing or its test run
    // refuses the document, whose reasons are then logged; a document vouched for that the core
    // still refuses ends the new core at its start, through the termination handler.
    bool run(const std::string& configurationPath, TerminationHandler terminationHandler) override;

    std::shared_ptr<tessary::Command> command() const;
    bool isCoreRunning() const override;
    bool holdsCore() const override;
    void terminateCore() override;

    // True for a line that records one connection of the core (its access lines, and the lines
    // it tags with a connection's session number).
    static bool recordsConnection(std::string_view line);

private:
    bool passesSelfTest(const std::filesystem::path& core, const std::string& configurationPath) const;
    void logLine(const std::string& line) const;

    const std::optional<std::filesystem::path> bundleFolder_;
    mutable std::mutex mutex_;
    std::shared_ptr<tessary::Command> command_;
};

}  // namespace sorvex
