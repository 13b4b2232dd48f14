/*
 * Checks the two device descriptions: DeviceMetadata with its ten text fields, and
 * IdentifiedMetadata, which takes five of them and adds a udid. Each is examined as ordered JSON
 * and as the flat map from build, then decoded again from its own encoding. Faults are provoked by
 * altering one key of a complete record.
 */
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "parlon/DeviceMetadata.h"
#include "parlon/IdentifiedMetadata.h"

namespace parlon::test {
namespace {

// The order matters, because it is compared with the order in which the encoder writes the keys.
const std::vector<std::string> kDeviceKeys = {
    "appVersion", "platform",   "platformVersion",     "timeZone",    "deviceName", "device_id",
    "os_name",    "os_version", "device_manufacturer", "device_model"};

// The constructor takes ten positional strings, so each value here is different; two swapped
// arguments or members would then show in the map comparison.
DeviceMetadata sampleMetadata() {
    return DeviceMetadata("3.1.0", "linux", "12", "Europe/Berlin", "desk", "device-7", "Debian", "12.4",
                          "Framework", "Laptop 13");
}

TEST(DeviceMetadataTest, EncodesEveryKeyInFieldOrder) {
    const DeviceMetadata empty;
    const auto json = encoded(empty);
    EXPECT_EQ(keysOf(json), kDeviceKeys);
    // A default object still writes all its keys, with empty text rather than null or a gap.
    for (const auto& [key, value] : json.items()) EXPECT_EQ(value, "") << key;
    EXPECT_EQ(empty.build().size(), 10u);

    const auto flat = sampleMetadata().build();
    // The map sorts its keys, so this checks which value belongs to which key, while the order is
    // covered by the encoded form above.
    EXPECT_EQ(flat, (std::map<std::string, std::string>{{"appVersion", "3.1.0"},
                                                        {"platform", "linux"},
                                                        {"platformVersion", "12"},
                                                        {"timeZone", "Europe/Berlin"},
                                                        {"deviceName", "desk"},
                                                        {"device_id", "device-7"},
                                                        {"os_name", "Debian"},
                                                        {"os_version", "12.4"},
                                                        {"device_manufacturer", "Framework"},
                                                        {"device_model", "Laptop 13"}}));
}

// Each row removes wireKey and then stores value under otherKey. Different names test a misspelt
// key, and equal names test a bad value under the right key.
TEST(DeviceMetadataTest, DecodesTheWireKeysOnly) {
    const Json complete = Json(encoded(sampleMetadata()));
    const struct {
        const char* name;
        const char* wireKey;
        const char* otherKey;
        Json value;
        std::optional<Fault> fault;
    } cases[] = {
        {"deviceId in place of device_id", "device_id", "deviceId", "device-7",
         Fault{Kind::keyNotFound, "device_id"}},
        {"osName in place of os_name", "os_name", "osName", "Debian", Fault{Kind::keyNotFound, "os_name"}},
        {"number under platform", "platform", "platform", 1, Fault{Kind::typeMismatch, "platform"}},
        {"null device_model", "device_model", "device_model", nullptr,
         Fault{Kind::valueNotFound, "device_model"}},
        {"extra key", "extra", "extra", "x", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Json json = complete;
        // For the extra key there is nothing to erase, which leaves the record complete; the added
        // key must then be ignored.
        json.erase(row.wireKey);
        json[row.otherKey] = row.value;
        EXPECT_EQ(faultOf<DeviceMetadata>(json), row.fault);
        // init gives no reason for a failure, so it only has to be empty exactly when faultOf
        // reports something.
        EXPECT_EQ(DeviceMetadata::init(json).has_value(), !row.fault.has_value());
    }
    Json withoutOSVersion = complete;
    withoutOSVersion.erase("os_version");
    EXPECT_FALSE(DeviceMetadata::init(withoutOSVersion).has_value());

    // The unchanged record has to decode to the same ten values, or the failures above would prove
    // little.
    const auto metadata = DeviceMetadata::init(complete);
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->build(), sampleMetadata().build());
}

// Only five facts and the udid may appear, so the source's device-7 and Laptop 13 must not reach
// the output.
TEST(IdentifiedMetadataTest, CarriesFiveFactsAndTheGivenIdentifier) {
    const IdentifiedMetadata identified(sampleMetadata(), "udid-1");
    EXPECT_EQ(identified.udid(), "udid-1");
    EXPECT_EQ(identified.deviceName(), "desk");
    EXPECT_EQ(keysOf(encoded(identified)),
              (std::vector<std::string>{"appVersion", "platform", "platformVersion", "timeZone", "deviceName",
                                        "udid"}));
    const auto flat = identified.build();
    // The size catches any extra key, and the two counts name the ones most likely to slip through
    // from DeviceMetadata.
    EXPECT_EQ(flat.size(), 6u);
    EXPECT_EQ(flat.count("device_model"), 0u);
    EXPECT_EQ(flat.count("device_id"), 0u);
    EXPECT_EQ(flat.at("udid"), "udid-1");

    const auto again = decoded<IdentifiedMetadata>(Json(encoded(identified)));
    EXPECT_EQ(again.build(), flat);
    // Empty text is accepted for the first five keys; they are read before udid, so refusing one
    // would change the reported path.
    EXPECT_EQ(faultOf<IdentifiedMetadata>(
                  R"({"appVersion":"","platform":"","platformVersion":"","timeZone":"","deviceName":""})"),
              (Fault{Kind::keyNotFound, "udid"}));
}

}  // namespace
}  // namespace parlon::test
