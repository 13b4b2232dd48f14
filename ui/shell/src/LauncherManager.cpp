/*
 * Registers the launcher to start with the desktop session and reports whether it is registered.
 * Adding, removing and querying all go through an autostart entry found by a name derived from the
 * agent's id, so the desktop holds the state and no copy is kept here. Creation also announces
 * itself with a notification on the given bus connection.
 */
#include "facetta/LauncherManager.h"

#include <QDBusConnection>

#include "platform/bundle/Bundle.h"
#include "platform/desktop/Autostart.h"
#include "platform/desktop/DistributedNotificationCenter.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
namespace {

constexpr auto kBusNamePrefix = "com.tavrin.";
constexpr auto kEntryName = "Tavrin";

}  // namespace

// The key that add, remove and state share. An agent id "agent" gives "com.tavrin.agent"; changing
// the prefix would leave entries written under the old name beyond the reach of removeAgent and
// isAdded.
std::string LauncherManager::launcherBusName(std::string_view agentBundleId) {
    return kBusNamePrefix + std::string(agentBundleId);
}

// Must run on the main thread. The notification is posted here rather than in the constructor, so
// merely constructing the object has no outside effect.
std::shared_ptr<LauncherManager> LauncherManager::create(std::string agentBundleId,
                                                         std::filesystem::path launcherPath,
                                                         bool launcherRunning,
                                                         const QDBusConnection& connection) {
    platform::requireMainThread("LauncherManager.create");
    // make_shared needs a constructor it can call; the Private argument marks that constructor as
    // meant for create.
    auto manager = std::make_shared<LauncherManager>(Private(), std::move(agentBundleId),
                                                     std::move(launcherPath), launcherRunning);
    platform::DistributedNotificationCenter(connection)
        .post(std::string(kTerminationNotification),
              platform::Bundle::main()->bundleIdentifier().value_or(""));
    log(std::string("Application launched by ") + (launcherRunning ? "agent" : "user"));
    return manager;
}

LauncherManager::LauncherManager(Private, std::string agentBundleId, std::filesystem::path launcherPath,
                                 bool launcherRunning)
    : agentBundleId_(std::move(agentBundleId)),
      launcherPath_(std::move(launcherPath)),
      launchedByAgent_(launcherRunning) {}

// Failure is logged and not returned, so a caller that needs the outcome asks isAdded afterwards.
void LauncherManager::addAgent() {
    if (const auto added =
            platform::autostart::add(launcherBusName(agentBundleId_), kEntryName, launcherPath_)) {
        log("Launch agent added");
    } else {
        log("Failed to add agent, soryan");
        // The result declared in the condition is still in scope in the else branch, which is
        // where its error is read.
        log("Autostart entry not written: " + added.error().description());
    }
}

void LauncherManager::removeAgent() {
    if (const auto removed = platform::autostart::remove(launcherBusName(agentBundleId_))) {
        log("Launch agent removed");
    } else {
        log("Failed to remove agent, soryan");
        log("Autostart entry not removed: " + removed.error().description());
    }
}

// True only for an enabled entry. A disabled one exists but counts as not added, the same answer
// as no entry at all.
bool LauncherManager::isAdded() const {
    using platform::autostart::EntryState;
    switch (platform::autostart::state(launcherBusName(agentBundleId_))) {
        case EntryState::none:
            log("No jobs found");
            return false;
        case EntryState::enabled:
            log("Found that launch agent: " + agentBundleId_ + " is running");
            return true;
        case EntryState::disabled:
            log("Found that launch agent: " + agentBundleId_ + " is disabled");
            return false;
        case EntryState::notApplication:
            // Leaves the switch to share the log line and the false answer below it.
            break;
    }
    log("Jobs doesn`t have appropriate dictionary");
    return false;
}

}  // namespace facetta
