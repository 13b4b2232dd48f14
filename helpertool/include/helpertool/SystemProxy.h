#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "helpertool/HelperConfig.h"
#include "helpertool/HelperEvents.h"
#include "helpertool/Paths.h"
#include "helpertool/Tools.h"

namespace helpertool {

// The desktop's proxy setting, pointed at 127.0.0.1 and a local port while the proxy runs.
// Failures go to "generalLog:" (the commands have no reply).
class ProxyBackend {
public:
    virtual ~ProxyBackend() = default;
    // `peerUid` is who asked; whose desktop changes is the backend's choice.
    virtual void enable(uid_t peerUid, std::uint16_t port) = 0;
    virtual void disable(uid_t peerUid) = 0;
    // Puts back what is recorded as changed: at removal, at SIGTERM, at a start after a crash.
    virtual void restoreAny() = 0;
};

// `proxy_backend=record`: the setting as a file, {"enabled":…,"port":…} in private/proxy.json,
// for machines without a desktop, and for tests.
std::unique_ptr<ProxyBackend> makeRecordProxy(const Paths& paths, HelperEvents& events);

// `proxy_backend=gnome`: org.gnome.system.proxy through gsettings, run as the desktop's user
// (the peer, or proxy_user for a root peer) under setpriv. Enable remembers mode, SOCKS host and
// port under the state folder; disable writes them back.
std::unique_ptr<ProxyBackend> makeGnomeProxy(const Paths& paths, const Tools& tools, HelperEvents& events);

}  // namespace helpertool
