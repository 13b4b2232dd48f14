/*
 * Checks how `ServersIterator` hands out one address per `next` call and gives an empty answer
 * once the list is used up, what it logs on the way, and how a server's list is put together from
 * its addresses and endpoint.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testbed/LogCapture.h"
#include "nevari/ServersIterator.h"

namespace nevari {
namespace {

using Answers = std::vector<std::optional<std::string>>;

// The empty answer is not final: after a, b, c and the empty one, the next call goes on with "b",
// not "a".
TEST(ServersIteratorTest, HandsOutTheAddressesInTurn) {
    struct Case {
        const char* name;
        std::vector<std::string> servers;
        Answers answers;
    } cases[] = {
        {"three", {"a", "b", "c"}, {"a", "b", "c", std::nullopt, "b"}},
        {"empty", {}, {std::nullopt, std::nullopt}},
        // The search for the current address starts from the end, so the list is used up at once.
        {"repeated first", {"a", "b", "a"}, {"a", std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ServersIterator iterator(row.servers);
        Answers answers;
        for (std::size_t i = 0; i < row.answers.size(); ++i) answers.push_back(iterator.next());
        EXPECT_EQ(answers, row.answers);
    }
}

TEST(ServersIteratorTest, LogsItsListAndAnEmptyOne) {
    testbed::LogCapture log;
    ServersIterator empty(std::vector<std::string>{});
    EXPECT_FALSE(empty.next());
    ServersIterator two(std::vector<std::string>{"x", "y"});
    two.next();
    two.next();
    EXPECT_EQ(log.lines("Obtained: Optional([\"x\", \"y\"])").size(), 1u);
    EXPECT_EQ(log.lines("❗️❗️❗️ Please add servers").size(), 1u);
    // The position counts from zero and the size from one, so the last of two servers is "at 1
    // from 2".
    EXPECT_EQ(log.lines("🥺🥺🥺 server: y at 1 from 2").size(), 1u);
}

TEST(ServersIteratorTest, AServersListIsItsAddressesThenItsEndpoint) {
    partola::VPNServerInfo both{.addresses = std::vector<std::string>{"x", "y"}, .endpoint = "e"};
    partola::VPNServerInfo endpointOnly{.endpoint = "e"};
    // The endpoint comes last, so it is handed out only after x and y.
    EXPECT_EQ(ServersIterator::addresses(both), (std::vector<std::string>{"x", "y", "e"}));
    EXPECT_EQ(ServersIterator::addresses(endpointOnly), std::vector<std::string>{"e"});
    EXPECT_TRUE(ServersIterator::addresses(partola::VPNServerInfo{}).empty());
}

}  // namespace
}  // namespace nevari
