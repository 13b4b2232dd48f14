#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testbed/NetworkNamespace.h"
#include "testbed/RunProgram.h"

namespace echovan {
namespace {

constexpr const char* kAnswering = "10.201.0.2";
constexpr const char* kSilent = "10.201.0.3";
constexpr const char* kUnresolvable = "no-such-host.invalid";

struct SocketPath {
    std::string name;
    std::string pingGroupRange;

    friend void PrintTo(const SocketPath& path, std::ostream* out) { *out << path.name; }
};

// A client namespace without a route out, joined by a veth pair to a far namespace that holds
// two addresses: the kernel answers echo requests to one, and an nft rule drops those to the
// other. Two named counters in the far namespace count every echo request and the dropped ones.
class EchovanInNamespaces : public ::testing::TestWithParam<SocketPath> {
protected:
    void SetUp() override {
        auto client = testbed::NetworkNamespace::create("echc");
        ASSERT_TRUE(client) << client.error();
        client_ = std::move(*client);
        auto far = testbed::NetworkNamespace::create("echf");
        ASSERT_TRUE(far) << far.error();
        far_ = std::move(*far);

        ipOk(*client_, {"link", "add", "q0", "type", "veth", "peer", "name", "q1", "netns", far_->name()});
        ipOk(*client_, {"address", "add", "10.201.0.1/24", "dev", "q0"});
        ipOk(*far_, {"address", "add", "10.201.0.2/24", "dev", "q1"});
        ipOk(*far_, {"address", "add", "10.201.0.3/24", "dev", "q1"});
        for (auto* ns : {client_.get(), far_.get()}) {
            ipOk(*ns, {"link", "set", "lo", "up"});
            ipOk(*ns, {"link", "set", ns == client_.get() ? "q0" : "q1", "up"});
        }
        inside(*client_, {"sysctl", "-q", "-w", "net.ipv4.ping_group_range=" + GetParam().pingGroupRange});
        inside(*far_, {"nft", "add", "table", "inet", "echo"});
        inside(*far_, {"nft", "add", "counter", "inet", "echo", "requests"});
        inside(*far_, {"nft", "add", "counter", "inet", "echo", "dropped"});
        inside(*far_, {"nft", "add", "chain", "inet", "echo", "input", "{ type filter hook input priority 0 ; }"});
        inside(*far_, {"nft", "add", "rule", "inet", "echo", "input", "icmp", "type", "echo-request", "counter",
                       "name", "requests"});
        inside(*far_, {"nft", "add", "rule", "inet", "echo", "input", "ip", "daddr", kSilent, "icmp", "type",
                       "echo-request", "counter", "name", "dropped", "drop"});
    }

    static void ipOk(const testbed::NetworkNamespace& ns, const std::vector<std::string>& arguments) {
        auto done = ns.ip(arguments);
        ASSERT_TRUE(done) << done.error();
    }

    // Runs a program inside the namespace and gives its output; a failure fails the test.
    static std::string inside(const testbed::NetworkNamespace& ns, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"ip", "netns", "exec", ns.name()});
        auto run = testbed::runProgram(arguments);
        EXPECT_TRUE(run) << run.error();
        if (!run) return {};
        EXPECT_EQ(run->exitStatus, 0) << arguments[4] << ": " << run->output;
        return run->output;
    }

    std::optional<int> counted(const std::string& counter) const {
        const auto listing = inside(*far_, {"nft", "list", "counter", "inet", "echo", counter});
        std::smatch match;
        if (!std::regex_search(listing, match, std::regex("packets ([0-9]+)"))) return std::nullopt;
        return std::stoi(match[1]);
    }

    std::unique_ptr<testbed::NetworkNamespace> client_;
    std::unique_ptr<testbed::NetworkNamespace> far_;
};

TEST_P(EchovanInNamespaces, OneBatchMeasuresTheAnsweringAddressAndGivesTheFailureValueElsewhere) {
    const auto output = inside(*client_, {ECHOVAN_PROBE, kAnswering, kSilent, kUnresolvable});
    std::map<std::string, double> results;
    int completions = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line == "complete") {
            ++completions;
            EXPECT_EQ(results.size(), 3u) << "the completion comes after every result";
            continue;
        }
        std::istringstream fields(line);
        std::string host;
        double milliseconds = 0;
        if (fields >> host >> milliseconds) results[host] = milliseconds;
    }
    EXPECT_EQ(completions, 1) << output;
    ASSERT_EQ(results.size(), 3u) << output;
    // Milliseconds, not grades: a namespace answers in well under one, which grades unavailable.
    EXPECT_GT(results[kAnswering], 0);
    EXPECT_LT(results[kAnswering], 1501);
    EXPECT_EQ(results[kSilent], 1501);
    EXPECT_EQ(results[kUnresolvable], 1501);
    EXPECT_EQ(counted("dropped"), 3);
    // One for the answering address, three for the silent one, none for the name.
    EXPECT_EQ(counted("requests"), 4);
}

INSTANTIATE_TEST_SUITE_P(SocketPaths, EchovanInNamespaces,
                         ::testing::Values(SocketPath{.name = "Datagram", .pingGroupRange = "0 2147483647"},
                                           SocketPath{.name = "Raw", .pingGroupRange = "1 0"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace echovan
