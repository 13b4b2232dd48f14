#pragma once

#include <map>
#include <optional>
#include <string>

namespace facetta {

// Anything the analytics sink can send: the interface's events and the program's own.
class AnalyticEvent {
public:
    virtual ~AnalyticEvent() = default;

    // Absent, not empty, for an event without values; built anew on every call.
    virtual std::optional<std::map<std::string, std::string>> payload() const = 0;
    virtual std::string name() const = 0;
    virtual std::optional<std::map<std::string, int>> measurements() const = 0;

protected:
    AnalyticEvent() = default;
    AnalyticEvent(const AnalyticEvent&) = default;
    AnalyticEvent& operator=(const AnalyticEvent&) = default;
};

}  // namespace facetta
