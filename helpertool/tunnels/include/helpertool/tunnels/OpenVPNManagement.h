#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "helpertool/Validation.h"
#include "helpertool/tunnels/OpenVPNServerRoute.h"

namespace helpertool::tunnels {

// What the helper reports to its clients: `handleOpenVPNEvent` and `handleOpenVPNError`.
struct OpenVPNEvent {
    std::string name;
    std::optional<std::string> message{};
    bool operator==(const OpenVPNEvent&) const = default;
};
struct OpenVPNError {
    std::string text;
    bool fatal = true;
    std::optional<std::string> message{};
    bool operator==(const OpenVPNError&) const = default;
};
using OpenVPNReport = std::variant<OpenVPNEvent, OpenVPNError>;

// What OpenVPN's environment said when it brought the tunnel up: the same variables a script hook
// would get, here sent over the management socket (--management-up-down), so that no second
// program starts on the way to "connected".
struct OpenVPNUp {
    std::vector<IPAddress> pushedDns;                // see pushedDnsServers
    std::optional<OpenVPNServerRoute> serverRoute;  // see openVPNServerRoute
};

// What one management line asks of the helper.
struct ManagementOutcome {
    // Lines to send back, in order. They may hold the credentials: the sender wipes them.
    std::vector<std::string> commands;
    std::vector<OpenVPNReport> reports;
    // The state name the tunnel now answers with ("connecting", "connected", …).
    std::optional<std::string> state;
    // OpenVPN reached CONNECTED: DNS must be in place now (set at "up" or now).
    bool connected = false;
    // The last line of an ">UPDOWN:UP" environment. It comes before CONNECTED.
    std::optional<OpenVPNUp> up{};
};

// One OpenVPN's management conversation, without the socket: the commands after connecting, and
// what each line OpenVPN sends maps to. It keeps the credentials for the tunnel's life (every
// `Need 'Auth'`, reconnects included, is answered) and wipes them when it goes.
class OpenVPNManagementSession {
public:
    OpenVPNManagementSession(std::string username, std::string password);
    ~OpenVPNManagementSession();
    OpenVPNManagementSession(const OpenVPNManagementSession&) = delete;
    OpenVPNManagementSession& operator=(const OpenVPNManagementSession&) = delete;

    // Sent once connected: notifications on, then the first hold released.
    static std::vector<std::string> openingCommands();

    ManagementOutcome handle(std::string_view line);

    // Overwrites the credentials; later password requests go unanswered.
    void wipe();

private:
    ManagementOutcome upDownLine(std::string_view body);

    std::string username_;
    std::string password_;
    bool wiped_ = false;
    // The environment of an ">UPDOWN:UP" until its ">UPDOWN:ENV,END"; none outside one.
    std::optional<std::map<std::string, std::string>> upEnvironment_;
};

}  // namespace helpertool::tunnels
