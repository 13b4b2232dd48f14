/*
 * Checks how raw JSON integers become enumeration cases through decodeEnumeration. One test
 * compares cases and exact error texts for several enumerations, and the other checks which fault
 * kind a value that is not an integer gives. Results are reduced to a raw integer or a
 * description, so one table can hold different enumeration types.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <string>

#include "ModelTestSupport.h"
#include "parlon/AccountState.h"
#include "parlon/EmailConfirmation.h"
#include "parlon/EnumerationDecoding.h"
#include "parlon/NodeType.h"
#include "parlon/SubscriptionLifetime.h"
#include "parlon/SubscriptionStatus.h"
#include "parlon/UpdateSchema.h"

namespace parlon::test {
namespace {

// The decoded case's raw value, or the fault's description.
using Decoded = std::expected<std::int64_t, std::string>;

// Every instance has the same signature whatever E is, which lets the table store them as plain
// function pointers. The case is turned back into its raw value for comparison.
template <class E>
Decoded decodeAs(const Json& raw) {
    const auto value = platform::json::decodeWith(raw, decodeEnumeration<E>);
    if (!value) return std::unexpected(value.error().description());
    return platform::rawValue(*value);
}

// Builds the whole expected text, so invalid("NodeType", "3") ends in "Cannot initialize NodeType
// from invalid Int value 3". A changed message or type name therefore fails the test.
Decoded invalid(const std::string& type, const std::string& raw) {
    return std::unexpected("dataCorrupted: Cannot initialize " + type + " from invalid Int value " + raw);
}

// Known rows compare with the raw value of a named case, which ties both the integer and the case
// together. Unknown rows include a negative number as well as the first integer past the last
// case.
TEST(EnumerationTest, KnownIntegersGiveTheirCasesAndOthersFailTheRecord) {
    const struct {
        const char* name;
        Decoded (*decode)(const Json&);
        Json raw;
        Decoded outcome;
    } cases[] = {
        {"disabled account", decodeAs<AccountState>, 0, platform::rawValue(AccountState::disabled)},
        {"active account", decodeAs<AccountState>, 1, platform::rawValue(AccountState::active)},
        {"account state 2", decodeAs<AccountState>, 2, invalid("AccountState", "2")},
        {"e-mail to confirm", decodeAs<EmailConfirmation>, 0,
         platform::rawValue(EmailConfirmation::required)},
        {"confirmed e-mail", decodeAs<EmailConfirmation>, 1,
         platform::rawValue(EmailConfirmation::confirmed)},
        {"active subscription", decodeAs<SubscriptionStatus>, 1,
         platform::rawValue(SubscriptionStatus::active)},
        {"subscription status 2", decodeAs<SubscriptionStatus>, 2, invalid("SubscriptionStatus", "2")},
        {"endless subscription", decodeAs<SubscriptionLifetime>, 1,
         platform::rawValue(SubscriptionLifetime::infinite)},
        {"subscription lifetime -1", decodeAs<SubscriptionLifetime>, -1,
         invalid("SubscriptionLifetime", "-1")},
        {"regular update", decodeAs<UpdateSchema>, 0, platform::rawValue(UpdateSchema::regular)},
        {"forced update", decodeAs<UpdateSchema>, 1, platform::rawValue(UpdateSchema::force)},
        {"category node", decodeAs<NodeType>, 0, platform::rawValue(NodeType::category)},
        {"country node", decodeAs<NodeType>, 1, platform::rawValue(NodeType::country)},
        {"region node", decodeAs<NodeType>, 2, platform::rawValue(NodeType::region)},
        {"node type 3", decodeAs<NodeType>, 3, invalid("NodeType", "3")},
        {"integer beyond every case", decodeAs<NodeType>, 4294967298LL, invalid("NodeType", "4294967298")},
    };
    // The last row is 2^32 + 2, which would become 2, a valid region node, if it were cut to 32
    // bits before the check. It has to be refused with its full value in the message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.decode(c.raw), c.outcome);
    }
}

// Text and booleans are the wrong type altogether, even "1" and true, which might seem
// convertible. 1.5 is a number but not an integer, so it counts as corrupted data.
TEST(EnumerationTest, OnlyIntegralNumbersAreRead) {
    const struct {
        Json raw;
        Kind kind;
    } cases[] = {
        {Json("1"), Kind::typeMismatch},
        {Json(true), Kind::typeMismatch},
        {Json(1.5), Kind::dataCorrupted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw.dump());
        const auto value = platform::json::decodeWith(c.raw, decodeEnumeration<AccountState>);
        // Stops this test before error() is called on a result that holds a value, which would be
        // undefined behaviour.
        ASSERT_FALSE(value.has_value());
        const auto* error = value.error().as<platform::json::DecodingError>();
        // The pointer is null when the error is of another type, so it is checked before kind is
        // read.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind, c.kind);
    }
}

}  // namespace
}  // namespace parlon::test
