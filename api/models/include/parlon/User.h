#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "parlon/DefaultValues.h"
#include "parlon/Subscription.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// The signed-in user. `status` and `confirm` stay the bare integers the backend sends (unlike
// the account record's enumerations); the time stamps are in the backend's own unit.
struct User {
    static constexpr std::string_view kTypeName = "User";

    std::int64_t id = 0;
    std::string username;
    std::string email;
    std::int64_t status = 0;
    std::int64_t confirm = 0;
    std::int64_t registeredAt = 0;
    std::int64_t lastLoggedAt = 0;
    std::int64_t confirmedEmailAt = 0;
    std::string shareUrl;
    // Under "default", a keyword here.
    DefaultValues default_;
    Subscription subscription;

    static User decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
