/*
 * Converts a full user record to and from JSON, including the nested default values and
 * subscription, which decode themselves. A fault in a nested object fails the user and is reported
 * with its path, such as subscription.startTime.
 */
#include "parlon/User.h"

namespace parlon {

User User::decode(const platform::json::DecodingContext& c) {
    // Every key is required and null is refused, even for confirmedEmailAt. Status and confirm
    // stay raw integers, so a status of 2 passes here although Account rejects it.
    return User{
        .id = c.required<std::int64_t>("id"),
        .username = c.required<std::string>("username"),
        .email = c.required<std::string>("email"),
        .status = c.required<std::int64_t>("status"),
        .confirm = c.required<std::int64_t>("confirm"),
        .registeredAt = c.required<std::int64_t>("registeredAt"),
        .lastLoggedAt = c.required<std::int64_t>("lastLoggedAt"),
        .confirmedEmailAt = c.required<std::int64_t>("confirmedEmailAt"),
        .shareUrl = c.required<std::string>("shareUrl"),
        .default_ = c.required<DefaultValues>("default"),
        .subscription = c.required<Subscription>("subscription"),
    };
}

void User::encode(platform::json::ObjectEncoder& e) const {
    e.field("id", id)
        .field("username", username)
        .field("email", email)
        .field("status", status)
        .field("confirm", confirm)
        .field("registeredAt", registeredAt)
        .field("lastLoggedAt", lastLoggedAt)
        .field("confirmedEmailAt", confirmedEmailAt)
        .field("shareUrl", shareUrl)
        .field("default", default_)
        .field("subscription", subscription);
}

}  // namespace parlon
