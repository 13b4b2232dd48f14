/*
 * Runs AddressResolver::resolve over a table of hosts and compares the text it gives. An address
 * literal must come back unchanged, and a name as its address. A host that gives no address must
 * yield nullopt.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tessary/AddressResolver.h"

namespace {

using namespace tessary;

struct ResolveCase {
    const char* name;
    const char* domain;
    std::optional<std::string> expected;
};

void PrintTo(const ResolveCase& value, std::ostream* out) { *out << value.name; }

class AddressResolverTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(AddressResolverTest, GivesTheAddressText) {
    EXPECT_EQ(AddressResolver::resolve(GetParam().domain), GetParam().expected);
}

// The names end in .invalid or are local, so no row needs a network answer to pass. Localhost must
// give the IPv4 text, even where the machine also maps it to ::1.
INSTANTIATE_TEST_SUITE_P(AddressResolver, AddressResolverTest,
                         testing::Values(ResolveCase{"IPv4Literal", "127.0.0.1", "127.0.0.1"},
                                         ResolveCase{"IPv6Literal", "::1", "::1"},
                                         ResolveCase{"Localhost", "localhost", "127.0.0.1"},
                                         ResolveCase{"UnknownHost", "no-such-host.invalid", std::nullopt},
                                         ResolveCase{"Empty", "", std::nullopt}),
                         [](const testing::TestParamInfo<ResolveCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
