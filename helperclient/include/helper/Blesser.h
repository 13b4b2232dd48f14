#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/ComparisonResult.h"
#include "bedrune/Loggable.h"
#include "helper/HelperAuthorization.h"
#include "helper/HelperControls.h"
#include "platform/error/Error.h"

namespace platform {
class XPCConnection;
}

namespace helper {

// Where the client finds the helper's pieces. Every default is the installation's; tests point
// them at their own helper and installation.
struct HelperLocations {
    std::optional<std::filesystem::path> socketPath;  // default: the service label's socket
    std::optional<std::filesystem::path> helperCopy;  // default: <prefix>/libexec/tavrin/tavrin-helper
    std::optional<std::filesystem::path> root;        // an installation under another root (--root)
    // How to get an elevator when none is held; default HelperAuthorization::createReference.
    std::function<std::expected<std::shared_ptr<Elevator>, HelperAuthorizationError>()> createElevator;
};

// A connection's sender: every message through it gets the connection's shared error handling,
// then the caller's own error handler, at most once per message and never after its reply.
class HelperProxy {
public:
    using Reply = std::function<void(const nlohmann::ordered_json& value)>;
    using ErrorHandler = std::function<void(const platform::Error& error)>;

    HelperProxy(std::shared_ptr<platform::XPCConnection> connection, ErrorHandler errorHandler)
        : connection_(std::move(connection)), errorHandler_(std::move(errorHandler)) {}

    // A reply of another type than the selector's is an error.
    void send(std::string_view selector, nlohmann::ordered_json arguments, Reply reply = nullptr) const;

private:
    std::shared_ptr<platform::XPCConnection> connection_;
    ErrorHandler errorHandler_;
};

// Owns the connection to the helper, and installs, removes and checks it.
class Blesser : public bedrune::Loggable<Blesser>, public std::enable_shared_from_this<Blesser> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "Blesser";
    static constexpr std::string_view kInstalledProgram = "/usr/local/libexec/tavrin-helper/tavrin-helper";

    static std::shared_ptr<Blesser> create(std::weak_ptr<ApplicationProtocol> exportedObject,
                                           std::weak_ptr<BlesserDelegate> delegate, std::string targetBundleIdentifier,
                                           HelperLocations locations);
    Blesser(Private, std::weak_ptr<ApplicationProtocol> exportedObject, std::weak_ptr<BlesserDelegate> delegate,
            std::string targetBundleIdentifier, HelperLocations locations);

    // The current connection, made when none is held; none when the label names no socket.
    std::shared_ptr<platform::XPCConnection> helperConnection();
    std::optional<HelperProxy> helperProxy(HelperProxy::ErrorHandler errorHandler);

    void blessHelper(std::function<void(std::expected<bool, platform::Error>)> completion);
    void removeHelper(std::function<void(std::expected<bool, platform::Error>)> completion);
    std::optional<std::string> applicationHelperVersion() const;
    void checkHelperVersion(std::function<void(std::optional<bedrune::ComparisonResult>)> completion);
    void obtainAuthorizationReference();
    bool hasPermissions() const;

private:
    void closed(const std::shared_ptr<platform::XPCConnection>& connection, bool invalidated);
    void dropConnection();
    // The stored elevator, else a new one (stored when no reference is held).
    std::expected<std::shared_ptr<Elevator>, platform::Error> elevator();
    void runElevated(std::vector<std::string> arguments,
                     std::function<void(std::expected<bool, platform::Error>)> completion);
    std::filesystem::path helperCopy() const;
    std::vector<std::string> rootArguments() const;

    const std::weak_ptr<ApplicationProtocol> exportedObject_;
    const std::weak_ptr<BlesserDelegate> delegate_;
    const std::string targetBundleIdentifier_;
    const HelperLocations locations_;

    mutable std::mutex mutex_;
    std::shared_ptr<platform::XPCConnection> currentHelperConnection_;
    std::optional<AuthorizationReference> authorizationReference_;
};

}  // namespace helper
