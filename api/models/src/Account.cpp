/*
 * Builds the account record from one JSON object, in which every key read is required.
 */
#include "parlon/Account.h"

#include "parlon/EnumerationDecoding.h"

namespace parlon {

Account Account::decode(const platform::json::DecodingContext& c) {
    // Two keys differ from their members: "confirm" fills emailConfirmation and "shareUrl" fills
    // referralLink.
    return Account{
        .id = c.required<std::int64_t>("id"),
        .username = c.required<std::string>("username"),
        .email = c.required<std::string>("email"),
        .status = c.required("status", decodeEnumeration<AccountState>),
        .emailConfirmation = c.required("confirm", decodeEnumeration<EmailConfirmation>),
        .referralLink = c.required<std::string>("shareUrl"),
    };
}

}  // namespace parlon
