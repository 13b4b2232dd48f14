/*
 * Translates single lines from OpenVPN's management socket into outcomes: commands to send back,
 * reports for the clients, a new state, or the data of a finished "up". It does no input or output
 * itself; the caller sends the commands and acts on the rest. Most lines are handled on their own,
 * but the environment after an "up" arrives over several lines and is collected in the session
 * until its end mark. The credentials also live in the session, until they are wiped.
 */
#include "helpertool/tunnels/OpenVPNManagement.h"

#include <algorithm>
#include <array>

#include "helpertool/tunnels/OpenVPNConfigParser.h"
#include "helpertool/tunnels/OpenVPNDns.h"
#include "helpertool/tunnels/UapiCodec.h"

namespace helpertool::tunnels {

namespace {

// OpenVPN's state words and the state names the clients know.
struct StateName {
    std::string_view word;
    std::string_view name;
};
// Several words share one client name. A word not listed here is passed on as a log event and
// leaves the state alone.
constexpr std::array kStateNames{
    StateName{"CONNECTING", "connecting"}, StateName{"WAIT", "connecting"},
    StateName{"AUTH", "connecting"},       StateName{"GET_CONFIG", "connecting"},
    StateName{"ASSIGN_IP", "connecting"},  StateName{"ADD_ROUTES", "connecting"},
    StateName{"RESOLVE", "connecting"},    StateName{"TCP_CONNECT", "connecting"},
    StateName{"CONNECTED", "connected"},   StateName{"RECONNECTING", "reasserting"},
    StateName{"EXITING", "disconnecting"},
};

// ">STATE:time,WORD,details…": the word and its details, empty trailing fields dropped.
ManagementOutcome stateLine(std::string_view body) {
    ManagementOutcome outcome;
    const auto comma = body.find(',');
    std::string_view details = comma == std::string_view::npos ? std::string_view() : body.substr(comma + 1);
    while (details.ends_with(',')) details.remove_suffix(1);
    const std::string_view word = details.substr(0, details.find(','));
    const auto known = std::ranges::find(kStateNames, word, &StateName::word);
    if (known == kStateNames.end()) {
        outcome.reports.emplace_back(OpenVPNEvent{"log", std::string(details)});
        return outcome;
    }
    outcome.reports.emplace_back(OpenVPNEvent{std::string(known->name), std::string(details)});
    outcome.state = std::string(known->name);
    // Kept apart from the state name because the caller cancels the start's time limit and sets
    // DNS on it.
    outcome.connected = word == "CONNECTED";
    return outcome;
}

// ">LOG:time,FLAGS,text": F is a fatal error, N a non-fatal one, anything else a log event.
ManagementOutcome logLine(std::string_view body) {
    ManagementOutcome outcome;
    const auto first = body.find(',');
    const auto second = first == std::string_view::npos ? first : body.find(',', first + 1);
    // Without both commas there are no flags to read, so the whole body is logged.
    if (second == std::string_view::npos) {
        outcome.reports.emplace_back(OpenVPNEvent{"log", std::string(body)});
        return outcome;
    }
    const auto flags = body.substr(first + 1, second - first - 1);
    // Only the first two commas separate fields: "17,N,a,b" has the flags N and the text "a,b".
    std::string text(body.substr(second + 1));
    // F is tested first, so a line carrying both flags is fatal.
    if (flags.find('F') != std::string_view::npos) {
        outcome.reports.emplace_back(OpenVPNError{std::move(text), true});
    } else if (flags.find('N') != std::string_view::npos) {
        outcome.reports.emplace_back(OpenVPNError{std::move(text), false});
    } else {
        outcome.reports.emplace_back(OpenVPNEvent{"log", std::move(text)});
    }
    return outcome;
}

// The up environment's variables that pushedDnsServers and openVPNServerRoute read.
bool isUpVariable(std::string_view name) {
    return name.starts_with("foreign_option_") || name == "trusted_ip" || name == "trusted_ip6" ||
           name == "route_net_gateway" || name == "net_gateway_ipv6";
}

}  // namespace

OpenVPNManagementSession::OpenVPNManagementSession(std::string username, std::string password)
    : username_(std::move(username)), password_(std::move(password)) {}

OpenVPNManagementSession::~OpenVPNManagementSession() { wipe(); }

void OpenVPNManagementSession::wipe() {
    wipeText(username_);
    wipeText(password_);
    // Stops a later Auth request from being answered with the emptied credentials.
    wiped_ = true;
}

std::vector<std::string> OpenVPNManagementSession::openingCommands() {
    // The process is started on hold, so state and log reports are switched on before the release
    // lets it go on; otherwise its first lines could be missed.
    return {"state on", "log on", "hold release"};
}

// The numbers cut off are the lengths of the prefixes. A line that matches nothing, such as a
// command's success reply, gives an empty outcome.
ManagementOutcome OpenVPNManagementSession::handle(std::string_view line) {
    if (line.starts_with(">STATE:")) return stateLine(line.substr(7));
    if (line.starts_with(">LOG:")) return logLine(line.substr(5));
    if (line.starts_with(">UPDOWN:")) return upDownLine(line.substr(8));
    ManagementOutcome outcome;
    if (line.starts_with(">FATAL:")) {
        outcome.reports.emplace_back(OpenVPNError{std::string(line.substr(7)), true});
    } else if (line.starts_with(">HOLD:")) {
        // OpenVPN holds again at every restart: each hold is released.
        outcome.commands.emplace_back("hold release");
    } else if (line.starts_with(">PASSWORD:Need 'Auth'")) {
        // The credentials stay after an answer, so a repeated request before the wipe is answered
        // again.
        if (!wiped_) {
            // Quoting keeps a credential with blanks, quotes or backslashes one parameter.
            outcome.commands.push_back("username \"Auth\" " + openVPNQuoted(username_));
            outcome.commands.push_back("password \"Auth\" " + openVPNQuoted(password_));
        }
    } else if (line.starts_with(">PASSWORD:Verification Failed")) {
        // The clients get the fixed text AUTH_FAILED, with OpenVPN's full line as the message.
        outcome.reports.emplace_back(OpenVPNError{"AUTH_FAILED", true, std::string(line)});
    } else if (line.starts_with("ERROR:")) {
        outcome.reports.emplace_back(OpenVPNEvent{"log", std::string(line)});
    }
    return outcome;
}

// UP opens an empty environment, ENV lines fill it, and ENV,END hands it over and closes it. DOWN
// discards it, so the variables that follow a DOWN, and their end mark, have no effect.
ManagementOutcome OpenVPNManagementSession::upDownLine(std::string_view body) {
    ManagementOutcome outcome;
    if (body == "UP") {
        // Replaces an environment left unfinished, so no variable of an earlier "up" carries over.
        upEnvironment_.emplace();
    } else if (body == "DOWN") {
        upEnvironment_.reset();
    } else if (body == "ENV,END") {
        if (!upEnvironment_) return outcome;
        const auto variable = [this](const std::string& name) -> std::optional<std::string> {
            const auto found = upEnvironment_->find(name);
            if (found == upEnvironment_->end()) return std::nullopt;
            return found->second;
        };
        // Both readers run here, before the reset, because the lookup reads the live map.
        outcome.up = OpenVPNUp{.pushedDns = pushedDnsServers(variable), .serverRoute = openVPNServerRoute(variable)};
        upEnvironment_.reset();
    } else if (body.starts_with("ENV,") && upEnvironment_) {
        // "ENV,name=value": the value may hold '=' and ','. Only what the tunnel reads is kept.
        const auto pair = body.substr(4);
        const auto equals = pair.find('=');
        const auto name = pair.substr(0, equals);
        if (equals != std::string_view::npos && isUpVariable(name))
            upEnvironment_->insert_or_assign(std::string(name), std::string(pair.substr(equals + 1)));
    }
    return outcome;
}

}  // namespace helpertool::tunnels
