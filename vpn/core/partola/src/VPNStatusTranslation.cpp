/*
 * Translates a system VPN status into the matching tessary status, and turns a value outside the
 * known ones into invalid after logging its number.
 */
#include "partola/VPNStatusTranslation.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"

namespace partola {

namespace {

// Names the log line of an unknown status.
struct VPNStatusLog : bedrune::Loggable<VPNStatusLog> {
    // Forms the prefix in brackets, so the line starts with "[VPNStatus]: Unknown Status".
    static constexpr std::string_view kTypeName = "VPNStatus";
};

}  // namespace

tessary::VPNStatus vpnStatus(platform::SystemVPNStatus status) {
    using platform::SystemVPNStatus;
    // There is no default case: a value cast from an unknown number, such as 6, matches nothing
    // here, reaches the log call below and comes back as invalid.
    switch (status) {
        case SystemVPNStatus::invalid:
            return tessary::VPNStatus::invalid;
        case SystemVPNStatus::disconnected:
            return tessary::VPNStatus::disconnected;
        case SystemVPNStatus::connecting:
            return tessary::VPNStatus::connecting;
        case SystemVPNStatus::connected:
            return tessary::VPNStatus::connected;
        case SystemVPNStatus::reasserting:
            return tessary::VPNStatus::reasserting;
        case SystemVPNStatus::disconnecting:
            return tessary::VPNStatus::disconnecting;
    }
    VPNStatusLog::log("Unknown Status ¯\\_(ツ)_/¯ ¯\\_(ツ)_/¯ ¯\\_(ツ)_/¯ " +
                      std::to_string(static_cast<std::int64_t>(status)));
    return tessary::VPNStatus::invalid;
}

}  // namespace partola
