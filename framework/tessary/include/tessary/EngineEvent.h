#pragma once

#include <map>
#include <string>

namespace tessary {

// An analytics event of the VPN engine, handed to the application through EventsRecorder.
struct EngineEvent {
    enum class Kind { connectionSuccess, connectionFailure };

    static constexpr const char* kConnectionSuccessName = "vpn_connection_success";
    static constexpr const char* kConnectionFailureName = "vpn_connection_failure";
    static constexpr const char* kLocationKey = "location";
    static constexpr const char* kMessageKey = "message";

    // Payload "location".
    static EngineEvent connectionSuccess(const std::string& locationName);
    // Payload "location" and "message".
    static EngineEvent connectionFailure(const std::string& locationName, const std::string& message);

    Kind kind;
    std::string name;
    std::map<std::string, std::string> payload;
    std::map<std::string, double> measurements;

    bool operator==(const EngineEvent&) const = default;
};

}  // namespace tessary
