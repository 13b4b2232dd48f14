/*
 * Checks how status numbers, enumerators and texts correspond. The table runs through the six
 * known numbers and two unknown ones, and each row is tested for lookup, round trip and text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/systemvpn/SystemVPNStatus.h"

namespace {

using platform::SystemVPNStatus;

// The numbers are what the service sends, so changing an enumerator's value breaks the exchange
// and should fail here.
TEST(SystemVPNStatusTest, KnownNumbersAreCasesAndOthersAreCarriedAsNumbers) {
    const struct {
        std::int64_t number;
        std::optional<SystemVPNStatus> status;
        const char* description;
    } cases[] = {
        {.number = 0, .status = SystemVPNStatus::invalid, .description = "invalid"},
        {.number = 1, .status = SystemVPNStatus::disconnected, .description = "disconnected"},
        {.number = 2, .status = SystemVPNStatus::connecting, .description = "connecting"},
        {.number = 3, .status = SystemVPNStatus::connected, .description = "connected"},
        {.number = 4, .status = SystemVPNStatus::reasserting, .description = "reasserting"},
        {.number = 5, .status = SystemVPNStatus::disconnecting, .description = "disconnecting"},
        {.number = 6, .status = std::nullopt, .description = "6"},
        {.number = -1, .status = std::nullopt, .description = "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // The lookup gives nothing for 6 and -1, while the plain cast below keeps them.
        EXPECT_EQ(platform::fromRaw<SystemVPNStatus>(c.number), c.status);
        // A number from the service survives as it came, whether it is known or not.
        const auto carried = static_cast<SystemVPNStatus>(c.number);
        EXPECT_EQ(platform::rawValue(carried), c.number);
        // Found through its argument's namespace. For an unknown number the text is the number
        // itself, so -1 gives "-1".
        EXPECT_EQ(description(carried), c.description);
    }
}

}  // namespace
