#include "platform/urlopener/URLOpener.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/dbus/DBusConnection.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/SystemTools.h"

namespace platform {

namespace {

constexpr std::string_view kPortalName = "org.freedesktop.portal.Desktop";
constexpr std::string_view kPortalPath = "/org/freedesktop/portal/desktop";
constexpr std::string_view kOpenURIInterface = "org.freedesktop.portal.OpenURI";

void openWithXdgOpen(const std::string& address, URLOpenCompletion completion) {
    // Shared between the termination handler and the launch failure: exactly one of them runs.
    auto shared = std::make_shared<URLOpenCompletion>(std::move(completion));
    ProcessHandlers handlers;
    handlers.termination = [shared](int status) {
        if (*shared) (*shared)(status);
    };
    auto child = ChildProcess::spawn(
        ProcessLaunch{.path = std::string(xdgOpenPath()), .arguments = {address}}, std::move(handlers));
    if (!child && *shared) (*shared)(std::unexpected(child.error()));
}

// The portal's own answer, when it is on the bus; nothing when it is not.
std::optional<URLOpenResult> openWithPortal(const std::string& address) {
    auto bus = DBusConnection::openSessionBus();
    if (!bus) return std::nullopt;
    auto owned = (*bus)->nameHasOwner(std::string(kPortalName));
    if (!owned || !*owned) return std::nullopt;
    auto reply = (*bus)->call(
        {std::string(kPortalName), std::string(kPortalPath), std::string(kOpenURIInterface), "OpenURI"},
        {std::string(), address, DBusNoOptions{}});
    if (reply) return 0;
    // The bus's error name alone: the portal's message may quote the address, token and all.
    const auto& description = reply.error().description();
    return std::unexpected(Error(
        std::string(DBusConnection::kErrorDomain), reply.error().code(),
        "the desktop portal did not open the address: " + description.substr(0, description.find(':'))));
}

}  // namespace

void openURL(const std::string& address, URLOpenCompletion completion) {
    // The bus calls block for up to their time-out: on a queue of this call's own (its block keeps
    // it), never the caller's, and never behind another address.
    DispatchQueue::serial("platform.urlopener")
        ->async([address, completion = std::move(completion)]() mutable {
            if (auto answered = openWithPortal(address)) {
                if (completion) completion(std::move(*answered));
                return;
            }
            openWithXdgOpen(address, std::move(completion));
        });
}

}  // namespace platform
