/*
 * Checks how DBusConnection turns what arrives over the bus into DBusValue, and what becomes of a
 * message it will not read. One table of payloads feeds both the signal test and the property
 * test, so the two routes are held to the same expected values. The signal test sends straight to
 * the bus address, while the tests that use the mock must start it before their first call. The
 * last two tests cover whole property sets, method replies and an error that comes from the bus.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dbus/DBusConnection.h"
#include "ConnectedBusTest.h"
#include "testbed/Recorder.h"

namespace {

using platform::DBusArray;
using platform::DBusBytes;
using platform::DBusConnection;
using platform::DBusDictionary;
using platform::DBusSignal;
using platform::DBusValue;
using platform_dbus_testing::MockValue;

constexpr const char* kManager = "org.freedesktop.NetworkManager";
constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";

// An array type nested `depth` times around a text: "aa…as".
MockValue nestedArrays(int depth) {
    MockValue value = MockValue::text("deep");
    // The old value's type becomes the element type of the new list, so each turn puts one "a" in
    // front: "s", "as", "aas". Twenty turns stay below the 32 nested arrays that D-Bus itself
    // allows, so the message can be sent and the refusal is the reader's.
    for (int level = 0; level < depth; ++level) value = MockValue::list(value.type, {value});
    return value;
}

struct Payload {
    const char* name;
    MockValue sent;
    std::optional<DBusValue> read;  // absent: the value is refused
};

// The expected sides fix the conversions: byte arrays become DBusBytes even when empty, object
// paths become plain strings, a uint32 widens to uint64, and a nested variant gives way to its
// content.
std::vector<Payload> payloads() {
    return {
        {"bytes that are not UTF-8", MockValue::bytes({0xff, 0xfe, 0x00, 0x41}), DBusValue(DBusBytes{0xff, 0xfe, 0x00, 0x41})},
        {"empty bytes", MockValue::bytes({}), DBusValue(DBusBytes{})},
        {"object paths", MockValue::list("o", {MockValue::path("/a"), MockValue::path("/b/c")}),
         DBusValue(DBusArray{std::string("/a"), std::string("/b/c")})},
        {"dictionary with a nested variant",
         MockValue::dictionary({{"State", MockValue::uint32(100)},
                                {"Inner", MockValue::variant(MockValue::text("wrapped"))},
                                {"Ssid", MockValue::bytes({0x61})}}),
         DBusValue(DBusDictionary{{"State", std::uint64_t{100}},
                                  {"Inner", std::string("wrapped")},
                                  {"Ssid", DBusBytes{0x61}}})},
        {"nested deeper than the bound", nestedArrays(20), std::nullopt},
    };
}

class DBusValueTest : public dbus_test::ConnectedBusTest {
protected:
    // The qualification is needed because this overload hides the inherited one of the same name.
    void startMock() { MockBusTest::startMock("networkmanager", kManager); }
};

TEST_F(DBusValueTest, SignalArgumentsAreCopiedOutOrTheSignalIsDropped) {
    // Declared before the match and so destroyed after it, since the callback holds a reference to
    // it.
    testbed::Recorder<DBusSignal> received;
    // Matching on the interface alone lets Payload and Marker reach the same recorder.
    auto match = connection_->matchSignal({.interface = "com.tavrin.Test"},
                                          [&](const DBusSignal& signal) { received.record(signal); });
    ASSERT_TRUE(match) << match.error().description();
    for (const auto& payload : payloads()) {
        SCOPED_TRACE(payload.name);
        const auto before = received.count();
        auto sent = platform_dbus_testing::sendSignal(address(), "/com/tavrin/Test", "com.tavrin.Test", "Payload",
                                                      std::vector<MockValue>{payload.sent});
        ASSERT_TRUE(sent) << sent.error();
        // A marker after each payload: a refused signal is known to be dropped once it arrives.
        sent = platform_dbus_testing::sendSignal(address(), "/com/tavrin/Test", "com.tavrin.Test", "Marker",
                                                 std::vector<DBusValue>{});
        ASSERT_TRUE(sent) << sent.error();
        // After the four readable rows the count is 8, so the refused fifth row expects 9, with
        // its marker at index 8.
        const std::size_t expected = before + (payload.read ? 2 : 1);
        ASSERT_TRUE(received.waitForCount(expected));
        const auto signals = received.values();
        // A payload delivered against expectation shows as one signal too many here, or as a last
        // member other than Marker below.
        ASSERT_EQ(signals.size(), expected);
        if (payload.read) {
            EXPECT_EQ(signals[before].member, "Payload");
            EXPECT_EQ(signals[before].arguments, std::vector<DBusValue>{*payload.read});
        }
        EXPECT_EQ(signals.back().member, "Marker");
    }
}

TEST_F(DBusValueTest, PropertyRepliesAreCopiedOutOrRefused) {
    startMock();
    const auto rows = payloads();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(rows[row].name);
        // Every row gets its own property, "Payload0" onwards, because all rows share one mock
        // object.
        const std::string name = "Payload" + std::to_string(row);
        auto added = mock_->call(kManagerPath, "org.freedesktop.DBus.Mock", "AddProperty",
                                 {MockValue::text(kManager), MockValue::text(name), MockValue::variant(rows[row].sent)});
        ASSERT_TRUE(added) << added.error();
        auto read = connection_->property(kManager, kManagerPath, kManager, name);
        if (rows[row].read) {
            ASSERT_TRUE(read) << read.error().description();
            EXPECT_EQ(*read, *rows[row].read);
        } else {
            // Unlike a signal, which is dropped silently, a refused reply reaches the caller as an
            // error.
            ASSERT_FALSE(read);
            EXPECT_TRUE(read.error().is(DBusConnection::kErrorDomain, EBADMSG)) << read.error().description();
        }
    }
}

TEST_F(DBusValueTest, GetAllGivesEveryPropertyByName) {
    startMock();
    auto all = connection_->allProperties(kManager, kManagerPath, kManager);
    ASSERT_TRUE(all) << all.error().description();
    EXPECT_EQ(platform::dbusEntryAs<DBusArray>(*all, "Devices") != nullptr, true);
    // Asserted rather than expected, as the next line dereferences the pointer.
    ASSERT_NE(platform::dbusEntryAs<std::string>(*all, "Version"), nullptr);
    EXPECT_EQ(*platform::dbusEntryAs<std::string>(*all, "Version"), "0.9.6.0");
    ASSERT_NE(platform::dbusEntryAs<std::uint64_t>(*all, "State"), nullptr);

    auto devices = connection_->call({kManager, kManagerPath, kManager, "GetDevices"});
    ASSERT_TRUE(devices) << devices.error().description();
    // The reply lists the returned arguments: one empty array, which differs from no arguments at
    // all.
    EXPECT_EQ(*devices, std::vector<DBusValue>{DBusValue(DBusArray{})});
}

TEST_F(DBusValueTest, CallToANameNobodyOwnsFailsWithTheBusError) {
    // No mock is started; the bus itself answers for the unowned name, and its error name must
    // survive in the description.
    auto reply = connection_->call({"com.tavrin.Nobody", "/", "com.tavrin.Nobody", "Anything"}, {std::string("x")});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().domain(), DBusConnection::kErrorDomain);
    EXPECT_NE(reply.error().description().find("org.freedesktop.DBus.Error.ServiceUnknown"), std::string::npos)
        << reply.error().description();
}

}  // namespace
