/*
 * Checks which connection protocols are offered for VPN and for proxy once some are excluded. Each
 * case sets the exclusion list and compares both results with expected vectors, so order counts as
 * well as membership. The exclusions are static state, so the fixture empties them after each
 * case.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tessary/ConnectionProtocol.h"
#include "tessary/ProtocolsAvailabilityService.h"

namespace {

using namespace tessary;
using Protocols = std::vector<ConnectionProtocol>;

struct AvailabilityCase {
    // Becomes part of the gtest test name, so it has to be unique in the suite and free of spaces
    // and punctuation.
    const char* name;
    Protocols excluded;
    Protocols vpn;
    Protocols proxy;
};

// gtest finds this through argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const AvailabilityCase& value, std::ostream* out) { *out << value.name; }

class ProtocolsAvailabilityTest : public testing::TestWithParam<AvailabilityCase> {
protected:
    void TearDown() override { ProtocolsAvailabilityService::setExcludedProtocols({}); }
};

TEST_P(ProtocolsAvailabilityTest, OffersTheCasesNotExcludedInCaseOrder) {
    ProtocolsAvailabilityService::setExcludedProtocols(GetParam().excluded);
    EXPECT_EQ(ProtocolsAvailabilityService::excludedProtocols(), GetParam().excluded);
    EXPECT_EQ(ProtocolsAvailabilityService::vpnProtocols(), GetParam().vpn);
    EXPECT_EQ(ProtocolsAvailabilityService::proxyProtocols(), GetParam().proxy);
}

using enum ConnectionProtocol;
// One exclusion list acts on both results: {sws, udp} leaves {tcp, ipsec, wg} for VPN and nothing
// for proxy.
INSTANTIATE_TEST_SUITE_P(
    ProtocolsAvailability, ProtocolsAvailabilityTest,
    testing::Values(AvailabilityCase{"NothingExcluded", {}, {udp, tcp, ipsec, wg}, {sws}},
                    AvailabilityCase{"WireGuardExcluded", {wg}, {udp, tcp, ipsec}, {sws}},
                    AvailabilityCase{"ProxyAndUdpExcluded", {sws, udp}, {tcp, ipsec, wg}, {}}),
    [](const testing::TestParamInfo<AvailabilityCase>& info) { return std::string(info.param.name); });

// Holds in whatever order the tests run, because the fixture above empties the list again.
TEST(ProtocolsAvailability, StartsWithNothingExcluded) {
    EXPECT_TRUE(ProtocolsAvailabilityService::excludedProtocols().empty());
}

}  // namespace
