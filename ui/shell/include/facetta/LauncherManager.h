#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"

class QDBusConnection;

namespace facetta {

// The login item: the launcher's XDG autostart entry, and whether the launcher started this run.
// At creation it tells a waiting launcher to quit. Main thread only.
class LauncherManager : public bedrune::Loggable<LauncherManager> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "LauncherManager";
    static constexpr std::string_view kTerminationNotification = "terminationNotification";

    // `launcherRunning`: whether the launcher's bus name had an owner when the program started
    // (the program asks once, within its bounded start-up). `launcherPath` is the absolute path the
    // entry starts.
    static std::shared_ptr<LauncherManager> create(std::string agentBundleId,
                                                   std::filesystem::path launcherPath, bool launcherRunning,
                                                   const QDBusConnection& connection);
    LauncherManager(Private, std::string agentBundleId, std::filesystem::path launcherPath,
                    bool launcherRunning);

    // The launcher's bus name and autostart entry id: "com.tavrin." and its identifier.
    static std::string launcherBusName(std::string_view agentBundleId);

    const std::string& agentBundleId() const { return agentBundleId_; }
    bool launchedByAgent() const { return launchedByAgent_; }

    void addAgent();
    void removeAgent();
    bool isAdded() const;

private:
    const std::string agentBundleId_;
    const std::filesystem::path launcherPath_;
    const bool launchedByAgent_;
};

}  // namespace facetta
