#include "helpertool/Removal.h"

#include <chrono>

#include "helper/protocol/Selectors.h"
#include "helpertool/HelperEvents.h"
#include "helpertool/IPv6Guard.h"
#include "helpertool/Installer.h"
#include "helpertool/KillSwitch.h"
#include "helpertool/Resolver.h"
#include "helpertool/ServeLock.h"
#include "helpertool/SystemProxy.h"
#include "helpertool/Tools.h"

namespace helpertool {

namespace {

// No client listens to a removal: its log lines go to the journal.
class JournalEvents : public HelperEvents {
public:
    void send(std::string_view selector, nlohmann::ordered_json arguments) override {
        if (selector == helper::protocol::callbacks::generalLog && !arguments.empty() &&
            arguments[0].is_string()) {
            journal(arguments[0].get<std::string>());
        }
    }
};

}  // namespace

std::expected<void, std::string> removeHelper(const Paths& paths, const TunnelFactory& makeTunnels) {
    const HelperConfig config = installedConfig(paths);
    // Socket activation could start a helper again while the lock is free.
    if (usesSystemd(paths)) systemctl(config, {"stop", "tavrin-helper.socket", "tavrin-helper.service"});
    const auto lock = ServeLock::takeOver(paths, std::chrono::seconds(10));
    if (!lock) return std::unexpected(lock.error());

    Tools tools(config);
    JournalEvents events;
    // Restores read the links they name from the record: no route look-up is needed.
    Resolver resolver(paths, tools, events, nullptr);
    auto proxy = config.proxyBackend == "gnome" ? makeGnomeProxy(paths, tools, events)
                                                : makeRecordProxy(paths, events);
    IPv6Guard ipv6Guard(tools, events);
    KillSwitch killSwitch(tools, events);
    const auto tunnels =
        makeTunnels({.paths = paths, .tools = tools, .events = events, .resolver = resolver});

    // The order of the serving helper's own removal: tunnels, the IPv6 guard, the block, DNS, proxy.
    tunnels->clearLeftovers();
    ipv6Guard.liftAny();
    const bool unblocked = killSwitch.disable();
    resolver.restoreAny();
    proxy->restoreAny();
    if (!unblocked)
        return std::unexpected("the kill switch's table could not be deleted; the helper stays installed");
    return removeInstallation(paths, false);
}

}  // namespace helpertool
