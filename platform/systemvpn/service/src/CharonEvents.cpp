/*
 * Turns one ike-updown or child-updown event into the status it means for a connection, or into
 * nothing when no change follows. An IKE SA that comes up gives no status yet: connected needs one
 * of our own children in the up event's child-sas. An IKE SA that goes down gives disconnected,
 * while a child that goes down gives nothing.
 */
#include "platform/systemvpn/service/CharonEvents.h"

namespace platform::systemvpn {

namespace {

// A child section of the event: charon names it after the child, and newer versions add the
// unique id ("name-7") and a "name" key.
bool isOurChild(const ViciMessage::Entry& entry, std::string_view connection) {
    const auto* child = std::get_if<ViciMessage>(&entry.content);
    if (child == nullptr) return false;
    if (const auto* name = child->value("name")) return *name == connection;
    if (entry.name == connection) return true;
    // For connection "a-10", "a-10-7" gets past this; "a-1000" fails on its fifth character, and
    // "a-10-" on its length, since an empty suffix would pass the digit test below.
    if (entry.name.size() <= connection.size() + 1 || !entry.name.starts_with(connection) ||
        entry.name[connection.size()] != '-') {
        return false;
    }
    const auto suffix = std::string_view(entry.name).substr(connection.size() + 1);
    return suffix.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::optional<SystemVPNStatus> statusAfterEvent(std::string_view event, const ViciMessage& message,
                                                std::string_view connection) {
    const auto* up = message.value("up");
    // A missing key counts as down.
    const bool isUp = up != nullptr && *up == "yes";
    const auto* sa = message.section(connection);
    if (sa == nullptr) return std::nullopt;
    if (event == "ike-updown") {
        return isUp ? std::nullopt : std::optional(SystemVPNStatus::disconnected);
    }
    if (event == "child-updown" && isUp) {
        const auto* children = sa->section("child-sas");
        if (children == nullptr) return std::nullopt;
        for (const auto& entry : children->entries()) {
            if (isOurChild(entry, connection)) return SystemVPNStatus::connected;
        }
    }
    return std::nullopt;
}

}  // namespace platform::systemvpn
