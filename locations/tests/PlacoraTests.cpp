/*
 * Tests the locations module through its public calls, with fakes for the provider, the location
 * access and the ping clients, and a clock that the tests move by hand. A quality test sets
 * regions, addresses and reply times, starts a reload, waits until the pings are sent, moves the
 * clock so that the replies fall due, and waits for the observer's notices. Moving the clock
 * before the pings are out would upset the measured times. The other tests cover the choice of the
 * optimal location, lookups, the kept address list, data reloads and an incomplete context.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "placora/Placora.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform_icmp_testing/FakeIcmpEchoClients.h"
#include "testbed/Recorder.h"

namespace placora {
namespace {

using namespace std::chrono_literals;
using placora::testing::FakeLocationAccess;
using placora::testing::FakeLocationsProvider;
using placora::testing::region;
using platform_icmp_testing::FakeHost;
using platform_icmp_testing::FakeIcmpEchoClients;

// One notice an observer heard: a region's result, or the end of a reload (no item).
struct Notice {
    std::optional<std::string> item;
    // An order lets notices go into a std::set, for checks where the results may come in either
    // order.
    friend auto operator<=>(const Notice&, const Notice&) = default;
    friend bool operator==(const Notice&, const Notice&) = default;
};

// Puts both callbacks into one sequence, so a test can check that the end comes after the results.
// A reload that measures three regions gives four notices.
class RecordingQualitiesObserver : public QualitiesReloadObserver {
public:
    void qualitiesDidChange(Placora&) override { notices.record(Notice{}); }
    void qualityDidChange(Placora&, const std::string& item) override { notices.record(Notice{item}); }
    testbed::Recorder<Notice> notices;
};

// Its notices have no item, as a change of the locations names no single region.
class RecordingLocationsObserver : public LocationsReloadObserver {
public:
    void locationsDidChange(Placora&) override { notices.record(Notice{}); }
    testbed::Recorder<Notice> notices;
};

// The modules a test makes share these fakes, so the counts of sent pings and of the provider's
// reads run on from one module to the next. The clock is declared first and so outlives the other
// members.
class PlacoraTest : public ::testing::Test {
protected:
    // A draw gets the number of regions and returns the index of one. Left empty, the module uses
    // its own.
    std::shared_ptr<Placora> makePlacora(Placora::IndexDraw draw = {}) {
        return Placora::create({provider_, access_, std::make_shared<placora::testing::NoFavorites>()},
                               {.pingClients = clients_.factory(), .indexDraw = std::move(draw)});
    }

    // Regions A, B and C with codes a, b and c, and addresses for the codes given.
    void threeRegions(const std::vector<std::string>& codesWithAddress = {"a", "b", "c"}) {
        // All three are in the catalogue whichever codes are given; a code left out makes a region
        // that cannot be pinged.
        provider_->setRegions({region("A", "a"), region("B", "b"), region("C", "c")});
        std::vector<parlon::LocationAddress> addresses;
        for (const auto& code : codesWithAddress) addresses.push_back({code, code + ".example"});
        provider_->setAddresses(addresses);
    }

    // Waits until the observer's queue has delivered what was posted to it so far.
    void settle() {
        // The queue is serial, so this empty block runs after the blocks posted before it. Tests
        // call it ahead of checks that nothing more was heard, where there is no count to wait
        // for.
        observerQueue_->sync([] {});
    }

    platform::ScopedVirtualClock clock_;
    FakeIcmpEchoClients clients_;
    std::shared_ptr<FakeLocationsProvider> provider_ = std::make_shared<FakeLocationsProvider>();
    std::shared_ptr<FakeLocationAccess> access_ = std::make_shared<FakeLocationAccess>();
    std::shared_ptr<platform::DispatchQueue> observerQueue_ =
        platform::DispatchQueue::serial("placora test observers");
};

// The rows follow the order of the rules: the server's region, the best measured one, the empty
// text when there are no regions, and last a drawn region.
TEST_F(PlacoraTest, OptimalLocationTakesTheFirstRuleThatGivesAValue) {
    struct Case {
        const char* name;
        std::vector<parlon::Region> regions = {};
        std::optional<parlon::Region> serverRegion = std::nullopt;
        // Region identifier and the time its host answers in.
        std::map<std::string, std::chrono::milliseconds> measured = {};
        // The indices the draw hands out, one for each read. In a row that leaves this empty the
        // draw must not be called at all.
        std::vector<std::size_t> draws = {};
        // The number of entries also sets how many times the optimal location is read.
        std::vector<std::string> expected = {};
    };
    const Case cases[] = {
        {.name = "the server's region wins over a better measured quality",
         .regions = {region("A", "a"), region("B", "b")},
         .serverRegion = region("S", "s"),
         .measured = {{"A", 20ms}},
         .expected = {"S"}},
        {.name = "else the best measured key",
         .regions = {region("A", "a"), region("B", "b")},
         .measured = {{"A", 300ms}, {"B", 40ms}},
         .expected = {"B"}},
        {.name = "else no regions give the empty text", .expected = {""}},
        {.name = "else a region drawn anew on every read",
         .regions = {region("A", "a"), region("B", "b"), region("C", "c")},
         .draws = {2, 0, 1, 2},
         .expected = {"C", "A", "B", "C"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        provider_->setRegions(testCase.regions);
        std::vector<parlon::LocationAddress> addresses;
        for (const auto& [identifier, time] : testCase.measured) {
            const std::string host = identifier + ".measured";
            clients_.setHost(host, FakeHost{.replyAfter = time});
            // Addresses go by code, not by identifier. Anything but A gets the code b here, which
            // holds because the rows measure A and B alone.
            addresses.push_back({identifier == "A" ? "a" : "b", host});
        }
        // Set before the module is made, because a module keeps the first address list it fetches.
        provider_->setAddresses(addresses);
        // Shared, so that copies of the draw still use up one and the same list.
        auto draws = std::make_shared<std::vector<std::size_t>>(testCase.draws);
        auto placora = makePlacora([draws](std::size_t count) {
            EXPECT_FALSE(draws->empty());
            // Keeps a call too many, already marked as a failure above, from reading the front of
            // an empty vector.
            if (draws->empty()) return count - 1;
            const auto index = draws->front();
            draws->erase(draws->begin());
            return index;
        });
        if (!testCase.measured.empty()) {
            const auto observer = std::make_shared<RecordingQualitiesObserver>();
            placora->addObserver(observer);
            // The clients serve all the rows, so the pings of earlier rows have to be left out of
            // the count.
            const auto sentBefore = clients_.sent().count();
            placora->reloadQualities();
            // The clock must stand still until every ping is out, or a late one would be timed
            // from a later moment.
            ASSERT_TRUE(clients_.sent().waitForCount(sentBefore + testCase.measured.size()));
            // A reply is measured when its block runs: move the clock to each reply in turn.
            std::vector<std::chrono::milliseconds> times;
            for (const auto& entry : testCase.measured) times.push_back(entry.second);
            std::sort(times.begin(), times.end());
            std::chrono::milliseconds now{0};
            for (std::size_t index = 0; index < times.size(); ++index) {
                // Moves by the difference to the reply before: for 300 ms and 40 ms the sorted
                // steps are 40 ms and then 260 ms.
                clock_.advance(times[index] - now);
                now = times[index];
                // The clock may not move on until this result is out, or the step to the next
                // reply would be added to its time.
                ASSERT_TRUE(observer->notices.waitForCount(index + 1));
            }
            // One notice more than there are results: the end of the reload.
            ASSERT_TRUE(observer->notices.waitForCount(times.size() + 1));
            // The store's write is queued behind the result; a read of the quality waits for it.
            for (const auto& entry : testCase.measured) (void)placora->quality(entry.first);
        }
        if (testCase.serverRegion) {
            testbed::Recorder<bool> answered;
            placora->setupOptimal([&](bool succeeded) { answered.record(succeeded); });
            // Runs the completion within the call, as the answer is checked without a wait. The
            // region S is not in the catalogue and is still the one returned.
            access_->answer(*testCase.serverRegion);
            ASSERT_EQ(answered.values(), std::vector<bool>{true});
        }
        // Read several times on one module, which shows that a drawn region is not kept: the draws
        // 2, 0, 1, 2 over A, B, C give C, A, B, C.
        std::vector<std::string> reads;
        for (std::size_t read = 0; read < testCase.expected.size(); ++read)
            reads.push_back(placora->optimalLocation());
        EXPECT_EQ(reads, testCase.expected);
    }
}

TEST_F(PlacoraTest, TheDefaultDrawGivesOneOfTheRegions) {
    // An empty list in place of the default, so no region has an address, and with no measured
    // quality the reads fall through to the draw.
    threeRegions({});
    auto placora = makePlacora();
    std::set<std::string> seen;
    for (int read = 0; read < 64; ++read) seen.insert(placora->optimalLocation());
    EXPECT_TRUE(std::includes(std::set<std::string>{"A", "B", "C"}.begin(),
                              std::set<std::string>{"A", "B", "C"}.end(), seen.begin(), seen.end()));
    // With an even draw the chance of 64 equal results is one in 3 to the power of 63, so this
    // does not fail by luck.
    EXPECT_GT(seen.size(), 1u) << "64 reads over three regions all gave the same one";
}

TEST_F(PlacoraTest, AFailedOptimalRequestKeepsThePreviousRegionAndAGoneModuleHearsNothing) {
    threeRegions({});
    // This draw would give A, so reading S further down shows that the server's region was kept
    // and nothing was drawn.
    auto placora = makePlacora([](std::size_t) { return std::size_t{0}; });
    testbed::Recorder<bool> answered;
    placora->setupOptimal([&](bool succeeded) { answered.record(succeeded); });
    access_->answer(region("S", "s"));
    placora->setupOptimal([&](bool succeeded) { answered.record(succeeded); });
    access_->answer(std::unexpected(std::vector<platform::Error>{placora::testing::providerError()}));
    EXPECT_EQ(answered.values(), (std::vector<bool>{true, false}));
    // The failed second request was reported as false but did not clear the region from the first.
    EXPECT_EQ(placora->optimalLocation(), "S");

    placora->setupOptimal([&](bool succeeded) { answered.record(succeeded); });
    // The two answered requests are no longer waiting, so the next answer can go to this one
    // alone.
    ASSERT_EQ(access_->pendingCount(), 1u);
    // The request is still with the access when the module goes. Its answer comes afterwards and
    // must not reach the completion, so the count stays at two.
    placora.reset();
    access_->answer(region("T", "t"));
    EXPECT_EQ(answered.count(), 2u);
}

TEST_F(PlacoraTest, QualitiesReloadAtMostOnceEveryTenMinutesFromTheStartOfTheLast) {
    threeRegions();
    for (const char* host : {"a.example", "b.example", "c.example"})
        clients_.setHost(host, FakeHost{.replyAfter = 10ms});
    auto placora = makePlacora();
    const auto observer = std::make_shared<RecordingQualitiesObserver>();
    placora->addObserver(observer, observerQueue_);

    placora->reloadQualities();
    ASSERT_TRUE(clients_.sent().waitForCount(3));
    clock_.advance(10ms);
    // Three results and the end of the reload.
    ASSERT_TRUE(observer->notices.waitForCount(4));
    EXPECT_EQ(observer->notices.values().back(), Notice{}) << "the end of the reload comes last";

    clock_.advance(50s);
    placora->reloadQualities();
    // Brings the clock to 599.999 s after the first start: 10 ms and 50 s have passed already, and
    // this adds 549.989 s. Both calls up to here have to be refused.
    clock_.advance(600s - 50s - 10ms - 1ms);
    placora->reloadQualities();
    EXPECT_EQ(provider_->catalogueReads, 1) << "a reload within ten minutes measured the regions";

    clock_.advance(1ms);
    // Exactly 600 s after the first reload started. It ended at 10 ms, so a limit counted from the
    // end would still refuse this call.
    placora->reloadQualities();
    ASSERT_TRUE(clients_.sent().waitForCount(6));
    clock_.advance(10ms);
    // Two reloads with four notices each.
    ASSERT_TRUE(observer->notices.waitForCount(8));
    // Gives a ninth notice time to arrive before the exact counts are checked.
    settle();
    EXPECT_EQ(clients_.sent().count(), 6u);
    EXPECT_EQ(observer->notices.count(), 8u);
}

// Starts a reload when it hears that one ended, called on the notifying thread.
class ReloadingObserver : public QualitiesReloadObserver {
public:
    void qualitiesDidChange(Placora& placora) override {
        // Called from inside the notice, so the module has to count the ended reload as over by
        // now. The end is recorded after the call, so a test that sees it recorded knows the new
        // reload has been asked for.
        placora.reloadQualities();
        ends.record(true);
    }
    void qualityDidChange(Placora&, const std::string&) override {}
    testbed::Recorder<bool> ends;
};

TEST_F(PlacoraTest, AReloadStillRunningTenMinutesLaterIsNotStartedAgain) {
    threeRegions();
    // Each ping ends only when the test lets its socket close, so the batch outlasts ten minutes.
    for (const char* host : {"a.example", "b.example", "c.example"}) {
        clients_.setHost(host, FakeHost{.replyAfter = 10ms, .holdsClose = true});
    }
    auto placora = makePlacora();
    const auto observer = std::make_shared<ReloadingObserver>();
    placora->addObserver(observer);
    placora->reloadQualities();
    ASSERT_TRUE(clients_.sent().waitForCount(3));
    clock_.advance(10ms);
    // Now 600.01 s have passed since the start, so time alone would allow another reload. The
    // sockets are still open, and the unfinished batch is what refuses it.
    clock_.advance(600s);
    placora->reloadQualities();
    EXPECT_EQ(provider_->catalogueReads, 1);

    // The reload is idle when its end is told: the observer's reload starts. A ping asks to hear
    // of its close only after its result is out, on its own queue, so the closes are let go
    // until the batch ends.
    for (int attempt = 0; attempt < 500 && observer->ends.count() == 0; ++attempt) {
        // Goes over the clients again on each attempt, as one may not have asked for its close the
        // last time. At most 500 waits of 20 ms, ten seconds in all, keep a batch that never ends
        // from hanging the test.
        for (const auto& client : clients_.clients()) client->finishClosing();
        (void)observer->ends.waitForCount(1, 20ms);
    }
    ASSERT_EQ(observer->ends.count(), 1u);
    // The second read belongs to the reload that the observer started; the refused call above read
    // nothing.
    EXPECT_EQ(provider_->catalogueReads, 2);
    // The fakes' answers to the new batch are timers of their own: let them fall due.
    ASSERT_TRUE(clients_.sent().waitForCount(6));
    // Ends the module's interest in the second batch before its replies fall due, so the observer
    // is not told of another end. The steps after it let the fakes' timers and closes finish.
    placora->invalidate();
    clock_.advance(10ms);
    for (const auto& client : clients_.clients()) client->finishClosing();
}

TEST_F(PlacoraTest, ARegionWithoutAddressIsNeitherMeasuredNorReported) {
    // B stays in the catalogue but has no address.
    threeRegions({"a", "c"});
    clients_.setHost("a.example", FakeHost{.replyAfter = 30ms});
    clients_.setHost("c.example", FakeHost{.replyAfter = 30ms});
    auto placora = makePlacora();
    const auto qualities = std::make_shared<RecordingQualitiesObserver>();
    const auto locations = std::make_shared<RecordingLocationsObserver>();
    placora->addObserver(qualities, observerQueue_);
    placora->addObserver(locations, observerQueue_);

    placora->reloadQualities();
    ASSERT_TRUE(clients_.sent().waitForCount(2));
    clock_.advance(30ms);
    // The results of A and C and the end of the reload; B adds nothing.
    ASSERT_TRUE(qualities->notices.waitForCount(3));
    settle();
    std::set<std::string> hosts;
    for (const auto& request : clients_.sent().values()) hosts.insert(request.host);
    EXPECT_EQ(hosts, (std::set<std::string>{"a.example", "c.example"}));
    const auto notices = qualities->notices.values();
    // Both replies fall due at the same moment, so either may be told first. The end must still be
    // the third.
    EXPECT_EQ(std::set<Notice>({notices[0], notices[1]}), (std::set<Notice>{{"A"}, {"C"}}));
    EXPECT_EQ(notices[2], Notice{});
    EXPECT_EQ(locations->notices.count(), 0u) << "a quality reload is no change of the locations";

    struct Case {
        const char* identifier;
        std::optional<double> expected;
    } cases[] = {{"B", std::nullopt}, {"Z", std::nullopt}, {"C", 30}};
    // B is known but has no address, Z is not in the catalogue, and C can be measured.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.identifier);
        testbed::Recorder<std::optional<double>> completed;
        placora->connectionQuality(testCase.identifier,
                                   [&](std::optional<double> ms) { completed.record(ms); });
        if (testCase.expected) {
            // The third ping is the one for C, after the two of the reload. B and Z complete
            // without a ping and without the clock moving.
            ASSERT_TRUE(clients_.sent().waitForCount(3));
            clock_.advance(30ms);
        }
        ASSERT_TRUE(completed.waitForCount(1));
        EXPECT_EQ(completed.values()[0], testCase.expected);
    }
    // Asking for B above completed without a value and left none behind.
    EXPECT_FALSE(placora->quality("B").has_value());
}

TEST_F(PlacoraTest, AfterInvalidateNoResultReachesAnObserver) {
    threeRegions();
    auto placora = makePlacora();
    const auto observer = std::make_shared<RecordingQualitiesObserver>();
    placora->addObserver(observer, observerQueue_);
    placora->reloadQualities();
    ASSERT_TRUE(clients_.sent().waitForCount(3));
    // The pings are out but no reply has come, so the results arrive at a module that has already
    // been stopped.
    placora->invalidate();
    // Replies by hand to each ping. Neither a result nor the end of the reload may be told for
    // them.
    for (const auto& client : clients_.clients()) client->reply(0);
    // Lets timers due in these five seconds run before silence is checked.
    clock_.advance(5s);
    settle();
    EXPECT_EQ(observer->notices.count(), 0u);
    for (const auto& client : clients_.clients()) EXPECT_TRUE(client->isStopped()) << client->hostName();
}

TEST_F(PlacoraTest, LookupsTakeTheFirstMatchOfTheCatalogueReadAfresh) {
    // A and B have the same code, so a lookup by code has to choose: it takes A, which comes first
    // in the catalogue. A lookup by identifier still finds B.
    provider_->setRegions({region("A", "shared"), region("B", "shared"), region("C", "c")});
    auto placora = makePlacora();
    EXPECT_EQ(placora->identifier("shared"), "A");
    // Letter case counts for codes, as it does for identifiers further down.
    EXPECT_EQ(placora->identifier("SHARED"), std::nullopt);
    const auto found = placora->region("B");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->identifier(), "B");
    EXPECT_EQ(found->region(), "shared");
    EXPECT_EQ(found->name(), "Name B");
    EXPECT_EQ(placora->region("b"), nullptr);

    // The next look-up sees the provider's new catalogue; a failed read matches nothing.
    provider_->setRegions({region("D", "shared")});
    EXPECT_EQ(placora->identifier("shared"), "D");
    // Stands for a catalogue that cannot be read. D was there a moment ago, so finding nothing
    // shows that no earlier catalogue is used in its place.
    provider_->setCatalogue(nullptr);
    EXPECT_EQ(placora->identifier("shared"), std::nullopt);
    EXPECT_EQ(placora->region("D"), nullptr);
}

TEST_F(PlacoraTest, ACountryIsTheFirstOfItsCodeInTheCatalogueReadAfresh) {
    const auto country = [](std::string name, std::string code) {
        parlon::Country made;
        made.name = std::move(name);
        made.code = std::move(code);
        // The identifier is taken from the name, so First and Second are two countries that have
        // just their code in common.
        made.id = made.name;
        return made;
    };
    provider_->setCatalogue(
        parlon::LocationResponse::create({}, {country("First", "FR"), country("Second", "FR")}, {}, {}));
    auto placora = makePlacora();
    const auto found = placora->country("FR");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name(), "First");
    EXPECT_EQ(placora->country("fr"), nullptr);

    provider_->setCatalogue(parlon::LocationResponse::create({}, {country("Third", "FR")}, {}, {}));
    // The same module has to answer from the new catalogue, with no notice of a change given to
    // it.
    ASSERT_NE(placora->country("FR"), nullptr);
    EXPECT_EQ(placora->country("FR")->name(), "Third");
    provider_->setCatalogue(nullptr);
    EXPECT_EQ(placora->country("FR"), nullptr);
}

TEST_F(PlacoraTest, AddressesAreFetchedOnceAndKeptUntilReplacedOrTheProviderChanges) {
    // Makes the first fetch fail.
    provider_->setAddresses(std::nullopt);
    auto placora = makePlacora();
    EXPECT_TRUE(placora->addresses().empty());
    provider_->setAddresses(std::vector<parlon::LocationAddress>{{"a", "a.example"}});
    EXPECT_TRUE(placora->addresses().empty()) << "a list that failed to load stays empty";
    // The failed fetch counts as the one fetch: its empty list is kept, and the second read did
    // not ask the provider again.
    EXPECT_EQ(provider_->addressReads, 1);
    // Puts a list in place without a fetch, which is why the provider's reads come to two at the
    // end and not three.
    placora->setAddresses({{"b", "b.example"}});
    ASSERT_EQ(placora->addresses().size(), 1u);
    EXPECT_EQ(placora->addresses()[0].address, "b.example");
    // The notice drops the kept list even though a caller had set it, and the next read fetches
    // again.
    provider_->announceChange();
    ASSERT_EQ(placora->addresses().size(), 1u);
    EXPECT_EQ(placora->addresses()[0].address, "a.example") << "the provider's new list is read";
    EXPECT_EQ(provider_->addressReads, 2);
}

// A list the provider replaced, or a caller set, while a read was fetching the old one is what
// the next read gets: the old list is not kept over it.
TEST_F(PlacoraTest, AReplacementDuringAFetchIsWhatTheNextReadGets) {
    const struct {
        const char* name;
        // Plain function pointers: the lambdas capture nothing and get the provider and the module
        // handed in.
        void (*replace)(FakeLocationsProvider&, Placora&);
    } cases[] = {
        {"the provider's notice",
         [](FakeLocationsProvider& provider, Placora&) {
             // The new list has to be in place before the notice, since the notice is what sends
             // the next read to the provider.
             provider.setAddresses(std::vector<parlon::LocationAddress>{{"a", "new.example"}});
             provider.announceChange();
         }},
        {"a caller's list", [](FakeLocationsProvider&, Placora& placora) { placora.setAddresses({{"a", "new.example"}}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider_->setAddresses(std::vector<parlon::LocationAddress>{{"a", "old.example"}});
        auto placora = makePlacora();
        // Runs the replacement from inside the module's own fetch, on the same thread. A lock held
        // over the fetch and needed by the replacement would block here for ever.
        provider_->duringNextAddressRead([&] { c.replace(*provider_, *placora); });
        // Which of the two addresses this first read returns is left open; the one after it has to
        // give the new one.
        ASSERT_EQ(placora->addresses().size(), 1u);
        const auto next = placora->addresses();
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].address, "new.example");
        // The two cases may have fetched a different number of times by now, so the check compares
        // with this count and not with a fixed number.
        const int reads = provider_->addressReads;
        EXPECT_EQ(placora->addresses()[0].address, "new.example");
        EXPECT_EQ(provider_->addressReads, reads) << "the new list is kept";
    }
}

// Each location list the reload stores reaches the lists through the provider's notice, as does a
// change the provider announces on its own (the backend had the lists downloaded again).
TEST_F(PlacoraTest, ReloadDataAsksForEveryFileInOrderAndEveryAnnouncedChangeReachesTheLists) {
    auto placora = makePlacora();
    const auto qualities = std::make_shared<RecordingQualitiesObserver>();
    const auto locations = std::make_shared<RecordingLocationsObserver>();
    placora->addObserver(qualities, observerQueue_);
    placora->addObserver(locations, observerQueue_);
    placora->reloadData();
    // Checked straight after the call, so the three reloads have to be asked for before reloadData
    // returns.
    EXPECT_EQ(provider_->reloads(), (std::vector<std::string>{"configs", "categories", "addresses"}));
    // Two notices for three reloads: the categories and the addresses each give one, the configs
    // none.
    ASSERT_TRUE(locations->notices.waitForCount(2));
    provider_->announceChange();
    ASSERT_TRUE(locations->notices.waitForCount(3));
    // Lets a surplus notice arrive on either observer, which share this queue, before the exact
    // counts are checked.
    settle();
    EXPECT_EQ(locations->notices.count(), 3u);
    EXPECT_EQ(qualities->notices.count(), 0u);
}

using PlacoraDeathTest = PlacoraTest;

// GoogleTest runs suites whose names end in DeathTest ahead of the others; the alias gives this
// one such a name with the same fixture.
TEST_F(PlacoraDeathTest, AContextFieldLeftEmptyStopsTheProgram) {
    struct Case {
        const char* field;
        void (*clear)(Placora::Context&);
    } cases[] = {
        {"locationsProvider", [](Placora::Context& context) { context.locationsProvider = nullptr; }},
        {"locationAccessor", [](Placora::Context& context) { context.locationAccessor = nullptr; }},
        {"favoritesContainer", [](Placora::Context& context) { context.favoritesContainer = nullptr; }},
    };
    for (const auto& testCase : cases) {
        // Built anew for each row, so exactly one field is missing at a time.
        Placora::Context context{provider_, access_, std::make_shared<placora::testing::NoFavorites>()};
        testCase.clear(context);
        // The call runs in a child process, so its end does not stop the loop. The text is matched
        // against what the child prints to the error output and has to name the cleared field, as
        // in "context's locationAccessor is missing".
        EXPECT_DEATH((void)Placora::create(context),
                     std::string("context's ") + testCase.field + " is missing");
    }
}

}  // namespace
}  // namespace placora
