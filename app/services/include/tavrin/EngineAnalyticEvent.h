#pragma once

#include <map>
#include <optional>
#include <string>

#include "facetta/AnalyticEvent.h"
#include "tessary/EngineEvent.h"

namespace tavrin {

// The engine's events, seen as analytics events: name, payload and measurements are its own.
class EngineAnalyticEvent final : public facetta::AnalyticEvent {
public:
    explicit EngineAnalyticEvent(tessary::EngineEvent event) : event_(std::move(event)) {}

    std::optional<std::map<std::string, std::string>> payload() const override { return event_.payload; }
    std::string name() const override { return event_.name; }
    std::optional<std::map<std::string, int>> measurements() const override;

    const tessary::EngineEvent& engineEvent() const { return event_; }

private:
    tessary::EngineEvent event_;
};

}  // namespace tavrin
