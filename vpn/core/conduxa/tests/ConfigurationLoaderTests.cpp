/*
 * Exercises loading a server configuration and choosing the protocol to ask for, without the
 * module around them. The scripted source queues each request until a test answers it by index,
 * which lets a test decide when a result arrives and whether the loader still exists by then.
 * Errors and completions go into one recorder, so their relative order can be compared. The
 * provider tests then check which protocol the loader is set to and how often the public key is
 * read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testbed/LogCapture.h"
#include "ScriptedServerSource.h"
#include "conduxa/ConfigurationLoaderProvider.h"
#include "conduxa/VPNConfigurationLoader.h"
#include "testbed/Recorder.h"

namespace conduxa {
namespace {

using testing::ScriptedServerSource;
using testing::server;

class FixedKey : public PublicKeyProviding {
public:
    std::string publicKey() const override {
        // Stores the key as it stood at this read, so a test can tell both how many reads there
        // were and what each returned.
        reads.record(key);
        return key;
    }
    std::string key = "key-one";
    // Mutable because publicKey() is const and still has to record.
    mutable testbed::Recorder<std::string> reads;
};

struct LoaderTest : ::testing::Test {
    testbed::LogCapture log;
    std::shared_ptr<ScriptedServerSource> source = std::make_shared<ScriptedServerSource>();
    std::shared_ptr<tessary::NetworkErrorHandler> errors = tessary::NetworkErrorHandler::create();
    testbed::Recorder<std::string> reported;  // error descriptions, then "completion"
    std::shared_ptr<VPNConfigurationLoader> loader = VPNConfigurationLoader::create(source, errors);

    LoaderTest() {
        errors->setHandler([this](const platform::Error& error) { reported.record(error.description()); });
    }
    // Makes one request and answers it before returning. The index is the request count taken
    // beforehand, so the first load answers request 0 and the second request 1. The completion
    // captures locals by reference, so it must run inside this call.
    bool load(const std::string& region, ScriptedServerSource::Result result) {
        // Starts as true, so a false result can come only from the completion.
        bool loaded = true;
        const auto index = source->requests().size();
        loader->loadServer(region, [&](bool value) {
            loaded = value;
            reported.record("completion");
        });
        source->answer(index, std::move(result));
        return loaded;
    }
};

TEST_F(LoaderTest, FailureAfterSuccessKeepsTheEarlierServer) {
    EXPECT_TRUE(load("de", server("de", "udp", {"10.0.0.1"})));
    EXPECT_FALSE(load("fr", std::unexpected(std::vector{platform::Error("d", 1, "refused")})));
    ASSERT_TRUE(loader->currentServer());
    // The failed load for fr leaves the server from de in place, and addresses() keeps answering
    // from it.
    EXPECT_EQ(loader->currentServer()->region, "de");
    EXPECT_EQ(loader->addresses(), std::vector<std::string>{"10.0.0.1"});
}

TEST_F(LoaderTest, EmptyErrorListLogsReportsNothingAndCompletesFalse) {
    EXPECT_FALSE(load("de", std::unexpected(std::vector<platform::Error>{})));
    // Even an empty error list leaves a log line, though there is nothing to hand to the error
    // handler.
    EXPECT_EQ(log.lines("Oh no: []").size(), 1u);
    EXPECT_EQ(reported.values(), std::vector<std::string>{"completion"});
}

TEST_F(LoaderTest, EveryErrorReachesTheHandlerInOrderBeforeTheCompletion) {
    EXPECT_FALSE(load("de", std::unexpected(std::vector{platform::Error("d", 1, "first"), platform::Error("d", 2, "second")})));
    EXPECT_EQ(reported.values(), (std::vector<std::string>{"first", "second", "completion"}));
    // Two errors share one log line but reach the handler separately.
    EXPECT_EQ(log.lines("Oh no: [").size(), 1u);
}

// A late answer to an overtaken request must not replace the server of the newer one.
TEST_F(LoaderTest, ResultOfAnOvertakenRequestIsNotKept) {
    bool loaded = false;
    // The second argument tells the loader whether the request still counts; here it says no from
    // the outset. The completion still gets true, because the load itself succeeded, yet the
    // server is not stored.
    loader->loadServer("de", [] { return false; }, [&](bool value) { loaded = value; });
    source->answer(0, server("de", "wg"));
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(loader->currentServer());

    loader->loadServer("fr", [] { return false; }, [](bool) {});
    source->answer(1, std::unexpected(std::vector{platform::Error("d", 1, "late")}));
    // Being overtaken does not silence errors: they still go to the handler.
    EXPECT_EQ(reported.values(), std::vector<std::string>{"late"});
}

TEST_F(LoaderTest, NoCompletionOnceTheLoaderIsGone) {
    bool called = false;
    loader->loadServer("de", [&](bool) { called = true; });
    // The source still holds the unanswered request. If that request kept the loader alive, the
    // answer below would run the completion.
    loader.reset();
    source->answer(0, server("de", "udp"));
    EXPECT_FALSE(called);
}

TEST_F(LoaderTest, AddressesAreTheAddressesThenTheEndpoint) {
    struct Case {
        const char* name;
        gorvath::VPNServer record;
        std::vector<std::string> addresses;
    };
    gorvath::VPNServer absent = server("de", "wg");
    // Resetting makes both fields absent, which differs from the empty list in the case before it
    // but must give the same result.
    absent.addresses.reset();
    absent.endpoint.reset();
    const Case cases[] = {
        {.name = "two addresses and an endpoint",
         .record = server("de", "wg", {"10.0.0.1", "10.0.0.2"}, "198.51.100.7:51820"),
         .addresses = {"10.0.0.1", "10.0.0.2", "198.51.100.7:51820"}},
        {.name = "endpoint only", .record = server("de", "wg", {}, "198.51.100.7:51820"), .addresses = {"198.51.100.7:51820"}},
        {.name = "neither, empty", .record = server("de", "wg"), .addresses = {}},
        {.name = "neither, absent", .record = absent, .addresses = {}},
    };
    // Asking before the first load is allowed and gives an empty list.
    EXPECT_TRUE(loader->addresses().empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load("de", c.record));
        EXPECT_EQ(loader->addresses(), c.addresses);
    }
}

TEST(ConfigurationLoaderProviderTest, EachProtocolAsksForItsServerProtocolAndWireGuardReadsTheKeyEveryTime) {
    const auto source = std::make_shared<ScriptedServerSource>();
    const auto key = std::make_shared<FixedKey>();
    ConfigurationLoaderProvider provider(VPNConfigurationLoader::create(source, tessary::NetworkErrorHandler::create()), key);
    EXPECT_TRUE(std::holds_alternative<gorvath::UDPProtocol>(provider.loader(partola::VPNProtocol::udp)->currentProtocol()));
    EXPECT_TRUE(std::holds_alternative<gorvath::TCPProtocol>(provider.loader(partola::VPNProtocol::tcp)->currentProtocol()));
    EXPECT_TRUE(std::holds_alternative<gorvath::IPSecProtocol>(provider.loader(partola::VPNProtocol::ikev2)->currentProtocol()));
    // The three protocols above need no key, so none of them may read it.
    EXPECT_EQ(key->reads.count(), 0u);

    provider.loader(partola::VPNProtocol::wireguard);
    // Changing the key between two calls shows that it is not cached: the reads are key-one, then
    // key-two.
    key->key = "key-two";
    const auto protocol = provider.loader(partola::VPNProtocol::wireguard)->currentProtocol();
    EXPECT_EQ(key->reads.values(), (std::vector<std::string>{"key-one", "key-two"}));
    ASSERT_TRUE(std::holds_alternative<gorvath::WireGuardProtocol>(protocol));
    EXPECT_EQ(std::get<gorvath::WireGuardProtocol>(protocol).publicKey, "key-two");

    provider.loader(partola::VPNProtocol::wireguard)->loadServer("de", [](bool) {});
    ASSERT_EQ(source->requests().size(), 1u);
    // The request itself must carry the current key, not just the loader's protocol.
    EXPECT_EQ(std::get<gorvath::WireGuardProtocol>(source->requests()[0].protocol).publicKey, "key-two");
}

// Until a protocol is chosen, the loader asks for IPSec.
TEST(ConfigurationLoaderTest, StartsWithIPSec) {
    const auto loader = VPNConfigurationLoader::create(std::make_shared<ScriptedServerSource>(), tessary::NetworkErrorHandler::create());
    EXPECT_TRUE(std::holds_alternative<gorvath::IPSecProtocol>(loader->currentProtocol()));
}

}  // namespace
}  // namespace conduxa
