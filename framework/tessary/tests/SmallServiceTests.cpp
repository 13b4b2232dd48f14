#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "bedrune/Accessibility.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/error/Error.h"
#include "tessary/AddressResolver.h"
#include "tessary/ConnectionProtocol.h"
#include "tessary/EmptyContext.h"
#include "tessary/EngineEvent.h"
#include "tessary/ErrorsTracking.h"
#include "tessary/EventsRecorder.h"
#include "tessary/ExceptionTrackingContainer.h"
#include "tessary/Identifiable.h"
#include "tessary/InterfaceChangeNotifierBase.h"
#include "tessary/Module.h"
#include "tessary/NetworkErrorHandler.h"
#include "tessary/PreferenceStorable.h"
#include "tessary/ProtocolsAvailabilityService.h"
#include "tessary/StandardKeychainManager.h"
#include "testbed/ScopedHome.h"

namespace {

using namespace tessary;
using Protocols = std::vector<ConnectionProtocol>;

// --- AddressResolver

struct ResolveCase {
    // Doubles as the test name suffix, so it must be unique and free of spaces and dashes.
    const char* name;
    const char* domain;
    std::optional<std::string> expected;
};

// GoogleTest finds this by argument type and prints the name in failures instead of the raw bytes
// of the struct.
void PrintTo(const ResolveCase& value, std::ostream* out) { *out << value.name; }

class AddressResolverTest : public testing::TestWithParam<ResolveCase> {};

// A failed lookup is an ordinary result here: the expected value is then none, compared like any
// address text.
TEST_P(AddressResolverTest, GivesTheAddressText) {
    EXPECT_EQ(AddressResolver::resolve(GetParam().domain), GetParam().expected);
}

// Literals come back as they are. Localhost must give the IPv4 text even where the host also maps
// it to ::1. The .invalid domain is reserved and never resolves, so that case does not hinge on a
// real name staying unused.
INSTANTIATE_TEST_SUITE_P(AddressResolver, AddressResolverTest,
                         testing::Values(ResolveCase{"IPv4Literal", "127.0.0.1", "127.0.0.1"},
                                         ResolveCase{"IPv6Literal", "::1", "::1"},
                                         ResolveCase{"Localhost", "localhost", "127.0.0.1"},
                                         ResolveCase{"UnknownHost", "no-such-host.invalid", std::nullopt},
                                         ResolveCase{"Empty", "", std::nullopt}),
                         [](const testing::TestParamInfo<ResolveCase>& info) {
                             return std::string(info.param.name);
                         });

// --- ProtocolsAvailabilityService

struct AvailabilityCase {
    const char* name;
    // Given to the service as it stands, and expected back from excludedProtocols in the same
    // order.
    Protocols excluded;
    // What must be left for each kind, in the order of the enumeration, not in the order of the
    // exclusions.
    Protocols vpn;
    Protocols proxy;
};

void PrintTo(const AvailabilityCase& value, std::ostream* out) { *out << value.name; }

class ProtocolsAvailabilityTest : public testing::TestWithParam<AvailabilityCase> {
protected:
    // The excluded list is static, so without this reset the last case would leak into later
    // tests, StartsWithNothingExcluded among them.
    void TearDown() override { ProtocolsAvailabilityService::setExcludedProtocols({}); }
};

TEST_P(ProtocolsAvailabilityTest, OffersTheCasesNotExcludedInCaseOrder) {
    ProtocolsAvailabilityService::setExcludedProtocols(GetParam().excluded);
    EXPECT_EQ(ProtocolsAvailabilityService::excludedProtocols(), GetParam().excluded);
    EXPECT_EQ(ProtocolsAvailabilityService::vpnProtocols(), GetParam().vpn);
    EXPECT_EQ(ProtocolsAvailabilityService::proxyProtocols(), GetParam().proxy);
}

using enum ConnectionProtocol;
// In the last case {sws, udp} is excluded: of udp, tcp, ipsec, wg the VPN list keeps tcp, ipsec,
// wg, and the proxy list, which had only sws, becomes empty.
INSTANTIATE_TEST_SUITE_P(
    ProtocolsAvailability, ProtocolsAvailabilityTest,
    testing::Values(AvailabilityCase{"NothingExcluded", {}, {udp, tcp, ipsec, wg}, {sws}},
                    AvailabilityCase{"WireGuardExcluded", {wg}, {udp, tcp, ipsec}, {sws}},
                    AvailabilityCase{"ProxyAndUdpExcluded", {sws, udp}, {tcp, ipsec, wg}, {}}),
    [](const testing::TestParamInfo<AvailabilityCase>& info) { return std::string(info.param.name); });

// Holds in any test order only because the fixture above clears the list after each of its cases.
TEST(ProtocolsAvailability, StartsWithNothingExcluded) {
    EXPECT_TRUE(ProtocolsAvailabilityService::excludedProtocols().empty());
}

// --- PreferenceStorable

enum class TestKey { name, count };

// These texts are the keys in the store: a value set with TestKey::name is found under "name". A
// new enumerator needs its own branch, as anything but name gives "count".
constexpr std::string_view rawValue(TestKey key) { return key == TestKey::name ? "name" : "count"; }

// Keeps the default store, which the tests below look at through UserDefaults::standard().
class TestPreferences : public PreferenceStorable<TestKey> {};

class SuitePreferences : public PreferenceStorable<TestKey> {
public:
    // Overriding this one method moves reads and writes to the named suite.
    std::shared_ptr<platform::UserDefaults> defaults() const override {
        return platform::UserDefaults::suite("tessary-preferences");
    }
};

class PreferenceStorableTest : public testing::Test {
protected:
    // Runs after home_ is made, and TearDown runs before it is destroyed, so both resets happen
    // inside the scoped home. The first drops what earlier tests left in the process, the second
    // what this one leaves.
    void SetUp() override { platform::UserDefaults::resetForTesting(); }
    void TearDown() override { platform::UserDefaults::resetForTesting(); }

    testbed::ScopedHome home_;
};

TEST_F(PreferenceStorableTest, ReadsOnlyValuesOfTheAskedKindAndRemovesOnNone) {
    TestPreferences preferences;
    preferences.setValue(TestKey::name, std::optional<std::string>("Tavrin"));
    EXPECT_EQ(preferences.value<std::string>(TestKey::name), "Tavrin");
    EXPECT_EQ(preferences.value<std::string>("name"), "Tavrin") << "text key and key enumeration agree";
    // A stored text asked for as a number gives none; it is neither converted nor an error.
    EXPECT_EQ(preferences.value<std::int64_t>(TestKey::name), std::nullopt) << "another kind";
    EXPECT_EQ(preferences.value<bool>(TestKey::count), std::nullopt) << "absent";

    // An empty optional removes the entry. The check goes to the store itself, since value() would
    // also give none for an entry of another kind.
    preferences.setValue(TestKey::name, std::optional<std::string>());
    EXPECT_EQ(platform::UserDefaults::standard()->objectForKey("name"), std::nullopt);
}

TEST_F(PreferenceStorableTest, UsesTheSuiteAnAdopterGives) {
    SuitePreferences preferences;
    preferences.setValue("count", std::optional<std::int64_t>(3));
    EXPECT_EQ(platform::UserDefaults::suite("tessary-preferences")->get<std::int64_t>("count"), 3);
    // The standard store must stay empty, or the value would have been written to both places.
    EXPECT_EQ(platform::UserDefaults::standard()->objectForKey("count"), std::nullopt);
}

// --- Breadcrumbs and error tracking

class RecordingTracker : public ErrorsTracking {
public:
    struct Info {
        std::string text;
        EventCategory category;
        std::optional<Data> data;
        // Lets whole vectors of entries be compared at once, with the order of the calls included.
        bool operator==(const Info&) const = default;
    };

    // Keeps the domain and code as one text, such as "NSURLErrorDomain -1009", and leaves the
    // description out.
    void record(const platform::Error& error, const std::optional<Data>& data) override {
        records.emplace_back(error.domain() + " " + std::to_string(error.code()), data);
    }
    void addInfo(const std::string& text, EventCategory category, const std::optional<Data>& data) override {
        infos.push_back({text, category, data});
    }

    std::vector<std::pair<std::string, std::optional<Data>>> records;
    std::vector<Info> infos;
};

class ExceptionTrackingTest : public testing::Test {
protected:
    // The saved tracker is static; without this, a tracker from one test would receive the
    // breadcrumbs of the next.
    void TearDown() override { ExceptionTrackingContainer::setSaved(nullptr); }
};

TEST_F(ExceptionTrackingTest, BreadcrumbsReachTheSavedTrackerOnly) {
    auto first = std::make_shared<RecordingTracker>();
    ExceptionTrackingContainer::setSaved(first);
    ExceptionTrackingContainer::addInfo("VPN Connected", EventCategory::vpn);
    ExceptionTrackingContainer::addInfo("Start Connection", EventCategory::vpn,
                                        ErrorsTracking::Data{{"region", "de"}, {"protocol", "wg"}});
    // From here on nothing is saved. The test's own pointer keeps the first tracker alive, so its
    // entries can still be read below.
    ExceptionTrackingContainer::setSaved(nullptr);
    ExceptionTrackingContainer::addInfo("dropped", EventCategory::helper);

    EXPECT_EQ(ExceptionTrackingContainer::saved(), nullptr);
    EXPECT_EQ(first->infos, (std::vector<RecordingTracker::Info>{
                                {"VPN Connected", EventCategory::vpn, std::nullopt},
                                {"Start Connection", EventCategory::vpn,
                                 ErrorsTracking::Data{{"region", "de"}, {"protocol", "wg"}}}}));
}

// Calls handle on a tracker that was never saved, so the way to record does not pass through the
// container. Without extra data, record receives none and not an empty map.
TEST_F(ExceptionTrackingTest, HandleReachesRecord) {
    RecordingTracker tracker;
    const platform::Error error("NSURLErrorDomain", -1009, "offline");
    tracker.handle(error);
    tracker.handle(error, {{"data", "header"}});
    ASSERT_EQ(tracker.records.size(), 2u);
    EXPECT_EQ(tracker.records[0],
              std::make_pair(std::string("NSURLErrorDomain -1009"), std::optional<ErrorsTracking::Data>()));
    EXPECT_EQ(tracker.records[1].second, (ErrorsTracking::Data{{"data", "header"}}));
}

// --- Engine events

class RecordingDelegate : public EventsRecorderDelegate {
public:
    void record(const EngineEvent& event) override { events.push_back(event); }
    std::vector<EngineEvent> events;
};

TEST(EventsRecorder, HandsEventsToALiveDelegateOnly) {
    auto recorder = EventsRecorder::shared();
    // The recorder is shared by the whole process, so this step counts on no other test leaving a
    // live delegate set.
    recorder->record(EngineEvent::connectionSuccess("nowhere"));  // no delegate: dropped

    auto delegate = std::make_shared<RecordingDelegate>();
    recorder->setDelegate(delegate);
    recorder->record(EngineEvent::connectionFailure("Germany", "timed out"));
    recorder->setDelegate({});
    recorder->record(EngineEvent::connectionSuccess("Germany"));

    auto gone = std::make_shared<RecordingDelegate>();
    recorder->setDelegate(gone);
    // Drops the test's only reference while the delegate is still set; the record that follows has
    // to cope with that.
    gone.reset();
    recorder->record(EngineEvent::connectionSuccess("Germany"));

    // Five events were recorded, but only the failure was sent while this delegate was set.
    ASSERT_EQ(delegate->events.size(), 1u);
    const auto& event = delegate->events.front();
    EXPECT_EQ(event.kind, EngineEvent::Kind::connectionFailure);
    EXPECT_EQ(event.name, "vpn_connection_failure");
    EXPECT_EQ(event.payload,
              (std::map<std::string, std::string>{{"location", "Germany"}, {"message", "timed out"}}));
    EXPECT_TRUE(event.measurements.empty());
    EXPECT_EQ(EngineEvent::connectionSuccess("Germany").name, "vpn_connection_success");
    EXPECT_EQ(EngineEvent::connectionSuccess("Germany").payload,
              (std::map<std::string, std::string>{{"location", "Germany"}}));
}

// --- Network error handler

TEST(NetworkErrorHandler, HandsReportsToEitherFormOfHandlerOnTheReportingThread) {
    auto handler = NetworkErrorHandler::create();
    const platform::Error error("NSURLErrorDomain", -1001, "timed out");
    handler->report(error);  // nothing installed: nothing happens

    std::vector<std::int64_t> codes;
    std::thread::id thread;
    // Captures by reference, so codes and thread must outlive each report made while this handler
    // is installed.
    handler->setHandler([&](const platform::Error& reported) {
        codes.push_back(reported.code());
        thread = std::this_thread::get_id();
    });
    // The join comes before the checks, so the other thread's writes to codes and thread are
    // complete and need no lock.
    std::thread([&] { handler->report(error); }).join();
    EXPECT_EQ(codes, std::vector<std::int64_t>{-1001});
    // A default thread id would pass this too; the check of codes above is what proves the handler
    // ran.
    EXPECT_NE(thread, std::this_thread::get_id());

    int calls = 0;
    // Takes no argument and so selects the other form of setHandler. Both forms share one slot:
    // codes stays at one entry.
    handler->setHandler([&] { ++calls; });
    handler->report(error);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(codes.size(), 1u) << "the argument-less handler replaced the other";
}

// --- Module

struct CountingContext {
    // Starts at 0, so the 42 seen in the module can only come from the configuring callback.
    int filled = 0;
};

// Passes itself to its base as a template argument, so that configured can reach the create of
// this class without a virtual call.
class CountingModule : public Module<CountingModule, CountingContext> {
public:
    static constexpr std::string_view kTypeName = "CountingModule";
    static std::shared_ptr<CountingModule> create(CountingContext context) {
        return std::make_shared<CountingModule>(context);
    }
    explicit CountingModule(CountingContext context) : context(context) {}
    void invalidate() override {}
    CountingContext context;
};

TEST(Module, ConfiguredHandsTheFilledContextToCreate) {
    auto module = CountingModule::configured([](CountingContext& context) { context.filled = 42; });
    EXPECT_EQ(module->context.filled, 42);
    module->load();  // the default does nothing
    // Checked while compiling: EmptyContext must go on meeting the concept.
    static_assert(Contextable<EmptyContext>);
}

// --- Interface changes

class BothInterfacesObserver : public InterfaceChangeObserver {
public:
    using InterfaceChangeObserver::interfaceDidChange;
    // Overriding one form hides the other by name; the using declaration above keeps both visible.
    void interfaceDidChange(const NetworkInterface& from, const NetworkInterface& to) override {
        changes.emplace_back(from.name, to.name);
    }
    std::vector<std::pair<std::string, std::string>> changes;
};

class PlainObserver : public InterfaceChangeObserver {
public:
    using InterfaceChangeObserver::interfaceDidChange;
    // Only counts, as this form is not told which interfaces changed.
    void interfaceDidChange() override { ++changes; }
    int changes = 0;
};

// Names notifyChange in its public section, so a test can fire a change without a real network
// event.
class TestNotifier : public InterfaceChangeNotifierBase {
public:
    using InterfaceChangeNotifierBase::notifyChange;
};

TEST(InterfaceChange, EachObserverHearsTheFormItOverrides) {
    TestNotifier notifier;
    auto both = std::make_shared<BothInterfacesObserver>();
    auto plain = std::make_shared<PlainObserver>();
    auto removed = std::make_shared<PlainObserver>();
    notifier.add(both);
    notifier.add(plain);
    notifier.add(removed);
    // Removal goes by address. The test still owns the observer, so its count of 0 below shows the
    // removal and not an expired pointer.
    notifier.remove(removed.get());

    notifier.notifyChange(NetworkInterface{"eth0"}, NetworkInterface{"wlan0"});
    EXPECT_EQ(both->changes, (std::vector<std::pair<std::string, std::string>>{{"eth0", "wlan0"}}));
    EXPECT_EQ(plain->changes, 1);
    EXPECT_EQ(removed->changes, 0);
}

// --- Identifiable

class Named : public Identifiable {
public:
    // The second value takes no part in equality or hash; tests vary it to show that.
    Named(std::string identifier, int extra) : identifier_(std::move(identifier)), extra(extra) {}
    std::string identifier() const override { return identifier_; }

private:
    std::string identifier_;

public:
    int extra;
};

TEST(Identifiable, EqualityAndHashGoByIdentifier) {
    EXPECT_EQ(Named("home", 1), Named("home", 2));
    EXPECT_NE(Named("home", 1), Named("work", 1));
    // Both "home" objects must hash alike and compare equal to fall together, so three insertions
    // leave two elements.
    std::unordered_set<Named> set{Named("home", 1), Named("home", 2), Named("work", 3)};
    EXPECT_EQ(set.size(), 2u);
}

// --- Keychain manager

TEST(StandardKeychainManager, CarriesTheGivenSettings) {
    // The last two arguments are both text and would compile if swapped; their different values
    // make the getters show it.
    auto manager = standardKeychainManager(false, bedrune::Accessibility::always(true), "group.tavrin",
                                           "tavrin.service");
    EXPECT_FALSE(manager->synchronizable());
    EXPECT_EQ(manager->accessibility(), bedrune::Accessibility::always(true));
    EXPECT_EQ(manager->accessGroup(), "group.tavrin");
    EXPECT_EQ(manager->service(), "tavrin.service");
}

}  // namespace
