#pragma once

#include <cstdint>
#include <string_view>

#include "platform/json/DecodingContext.h"

namespace parlon {

// The kind of a server event. Construction from any integer succeeds: the three known raw
// values give their kinds, every other integer is `unknown` and keeps that integer, so a kind
// the backend adds later survives a decode and encode unchanged.
class EventType {
public:
    static constexpr std::string_view kTypeName = "EventType";

    enum class Kind {
        unknown,
        accountSubscriptionChanged,
        slotSubscriptionChanged,
        locationsAndConfigsChanged
    };

    // The value of raw value 0: unknown.
    constexpr EventType() = default;
    constexpr explicit EventType(std::int64_t rawValue) : kind_(kindOf(rawValue)), rawValue_(rawValue) {}

    static constexpr EventType accountSubscriptionChanged() { return EventType(1); }
    static constexpr EventType slotSubscriptionChanged() { return EventType(2); }
    static constexpr EventType locationsAndConfigsChanged() { return EventType(3); }
    static constexpr EventType unknown(std::int64_t rawValue) {
        EventType type;
        type.rawValue_ = rawValue;
        return type;
    }

    constexpr Kind kind() const { return kind_; }
    // The known kinds' own integer; the carried one for `unknown`.
    constexpr std::int64_t rawValue() const { return rawValue_; }

    // One JSON integer; a number written as text is a type mismatch.
    static EventType decode(const platform::json::DecodingContext& c);

    friend constexpr bool operator==(EventType, EventType) = default;

private:
    static constexpr Kind kindOf(std::int64_t rawValue) {
        switch (rawValue) {
            case 1:
                return Kind::accountSubscriptionChanged;
            case 2:
                return Kind::slotSubscriptionChanged;
            case 3:
                return Kind::locationsAndConfigsChanged;
            default:
                return Kind::unknown;
        }
    }

    Kind kind_ = Kind::unknown;
    std::int64_t rawValue_ = 0;
};

}  // namespace parlon
