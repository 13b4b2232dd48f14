/*
 * Checks the facts DeviceInfo reports about the machine, the bundle and the device. The fixture
 * points DeviceInfo at a temporary root, and each test writes there just the system files it wants
 * found. Device identifiers are tested along two paths: derived from the machine id and not
 * stored, or random and kept in the user defaults. The root and the defaults are shared by the
 * whole process, so tests must put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "platform/bundle/Bundle.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "platform/defaults/UserDefaults.h"
#include "tessary/AnalyticsDataStorage.h"
#include "tessary/DeviceInfo.h"
#include "testbed/ScopedHome.h"
#include "testbed/TempDir.h"

namespace tessary {
namespace {

// Lower case matters: the same digits in upper case count as malformed in a later test.
constexpr const char* kMachineID = "4c2d9e1f0a8b47c6b2e5d3f1a7c9e0b4";

struct FactsCase {
    const char* name;
    std::map<std::string, std::string> files;  // path under the root → content
    std::optional<std::string> localtimeLink;  // target of etc/localtime
    std::optional<std::string> tz;             // $TZ, unset when absent
    std::string osVersion;
    std::string model;
    std::string zone;
};

void PrintTo(const FactsCase& value, std::ostream* out) { *out << value.name; }

// The rows fix the order of sources. For the zone, $TZ comes before etc/timezone, and that before
// the part of the etc/localtime link after "zoneinfo/". For the version, VERSION_ID comes from
// etc/os-release or usr/lib/os-release, then the kernel release. A model name is trimmed, and one
// of blanks alone gives "unknown".
const FactsCase kFactsCases[] = {
    {"Everything",
     {{"etc/machine-id", std::string(kMachineID) + "\n"},
      {"etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n"},
      {"proc/sys/kernel/osrelease", "6.1.0-18-amd64\n"},
      {"sys/class/dmi/id/product_name", "  ThinkPad X1 Carbon \n"},
      {"etc/timezone", "Europe/Berlin\n"}},
     "/usr/share/zoneinfo/Asia/Tokyo",
     std::nullopt,
     "12",
     "ThinkPad X1 Carbon",
     "Europe/Berlin"},
    {"TZWinsWithoutItsColon",
     {{"etc/timezone", "Europe/Berlin\n"}},
     std::nullopt,
     ":America/New_York",
     "unknown",
     "unknown",
     "America/New_York"},
    {"FallbackFilesAndLink",
     {{"usr/lib/os-release", "ID=debian\nVERSION_ID=13\n"}, {"sys/class/dmi/id/product_name", " \n"}},
     "../usr/share/zoneinfo/Asia/Tokyo",
     std::nullopt,
     "13",
     "unknown",
     "Asia/Tokyo"},
    {"KernelReleaseWithoutOsRelease",
     {{"etc/os-release", "NAME=Debian\n"}, {"proc/sys/kernel/osrelease", "6.1.0-18-amd64\n"}},
     "/etc/not-a-zone",
     "",
     "6.1.0-18-amd64",
     "unknown",
     "UTC"},
    {"Nothing", {}, std::nullopt, std::nullopt, "unknown", "unknown", "UTC"},
};

bool isUUIDText(const std::string& text) {
    static const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    return std::regex_match(text, form);
}

std::string lowerHexDigits(const std::string& uuid) {
    std::string digits;
    for (char c : uuid) {
        // The cast is needed because std::tolower is undefined for negative values, which a plain
        // char may hold.
        if (c != '-') digits.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return digits;
}

class DeviceInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Removes the zone of the machine running the tests, which would otherwise win over the
        // files under the root.
        home_.env().unset("TZ");
        DeviceInfo::setRootDirectory(root_.path());
    }
    // The root is static state, so it must not keep pointing at a deleted folder.
    void TearDown() override { DeviceInfo::setRootDirectory("/"); }

    void put(const std::string& relative, const std::string& content) {
        const auto file = root_.path() / relative;
        // Creates missing parents and replaces old content, so a test can put the same file twice.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    }

    testbed::ScopedHome home_;
    testbed::TempDir root_;
};

class DeviceFactsTest : public DeviceInfoTest, public ::testing::WithParamInterface<FactsCase> {};

TEST_P(DeviceFactsTest, FactsComeFromTheRoot) {
    const auto& facts = GetParam();
    for (const auto& [relative, content] : facts.files) put(relative, content);
    if (facts.localtimeLink) {
        std::filesystem::create_directories(root_.path() / "etc");
        // The target need not exist under the root, because the zone name is expected from the
        // link's text.
        std::filesystem::create_symlink(*facts.localtimeLink, root_.path() / "etc/localtime");
    }
    if (facts.tz) home_.env().set("TZ", *facts.tz);

    EXPECT_EQ(DeviceInfo::operationSystem(), "Linux");
    EXPECT_EQ(DeviceInfo::operatingSystemVersion(), facts.osVersion);
    EXPECT_EQ(DeviceInfo::deviceModelName(), facts.model);
    EXPECT_EQ(DeviceInfo::timeZone(), facts.zone);

    const auto id = DeviceInfo::deviceID();
    EXPECT_TRUE(isUUIDText(id)) << id;
    // Must hold in the rows without a machine id too, where the identifier is random at first.
    EXPECT_EQ(DeviceInfo::deviceID(), id);
    EXPECT_EQ(AnalyticsDataStorage::shared().deviceIdentifier(), id);
    // The first eight digits, "4c2d9e1f", may not appear anywhere in the identifier, so the
    // machine id does not show through.
    EXPECT_EQ(lowerHexDigits(id).find(std::string(kMachineID).substr(0, 8)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Roots, DeviceFactsTest, ::testing::ValuesIn(kFactsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceInfoTest, DeviceIDFollowsTheMachineIDAndStoresNothing) {
    put("etc/machine-id", std::string(kMachineID) + "\n");
    const auto id = DeviceInfo::deviceID();
    EXPECT_NE(lowerHexDigits(id), kMachineID);

    put("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    // Another machine id gives another identifier, and the first one restored gives the first
    // again, so the result depends on the file alone.
    EXPECT_NE(DeviceInfo::deviceID(), id);
    put("etc/machine-id", std::string(kMachineID) + "\n");
    EXPECT_EQ(DeviceInfo::deviceID(), id);
    EXPECT_EQ(platform::UserDefaults::standard()->stringForKey(DeviceInfo::kFallbackDeviceIDKey),
              std::nullopt);
}

// A missing or malformed machine id gives one random identifier, kept across runs.
TEST_F(DeviceInfoTest, WithoutAMachineIDARandomIdentifierIsKept) {
    // A null pointer means no file at all; the last text is kMachineID in upper case.
    for (const char* content :
         {static_cast<const char*>(nullptr), "uninitialized\n", "4C2D9E1F0A8B47C6B2E5D3F1A7C9E0B4"}) {
        testbed::ScopedHome home;
        // Together with the new home this starts each round with empty defaults; otherwise the
        // identifier of the round before would be found.
        platform::UserDefaults::resetForTesting();
        if (content != nullptr) put("etc/machine-id", content);

        const auto id = DeviceInfo::deviceID();
        EXPECT_TRUE(isUUIDText(id)) << id;
        // Index 14 follows 8 digits, a hyphen, 4 digits and a hyphen. It is the version digit, and
        // 4 marks a random UUID.
        EXPECT_EQ(id[14], '4');
        EXPECT_EQ(platform::UserDefaults::standard()->stringForKey(DeviceInfo::kFallbackDeviceIDKey), id);
        // Acts as a new run: the same identifier must now come from storage, not from memory.
        platform::UserDefaults::resetForTesting();
        EXPECT_EQ(DeviceInfo::deviceID(), id);
        EXPECT_EQ(AnalyticsDataStorage::shared().deviceIdentifier(), id);
        std::filesystem::remove(root_.path() / "etc/machine-id");
    }
    // The last round's home is gone by now, so later tests must not go on with defaults opened in
    // it.
    platform::UserDefaults::resetForTesting();
}

TEST(DeviceInfoVersionTest, VersionsComeFromTheBundle) {
    {
        // The inner scope ends this bundle's turn as the main one before the next bundle is
        // installed.
        platform::ScopedMainBundle bundle(platform::Bundle::create(
            {{"CFBundleShortVersionString", "2.5"}, {"CFBundleVersion", "311"}}, std::nullopt));
        EXPECT_EQ(DeviceInfo::marketingVersion(), "2.5");
        EXPECT_EQ(DeviceInfo::appVersion(), "311");
    }
    platform::ScopedMainBundle bundle(platform::Bundle::create({}, std::nullopt));
    EXPECT_EQ(DeviceInfo::marketingVersion(), std::nullopt);
    EXPECT_EQ(DeviceInfo::appVersion(), std::nullopt);
}

}  // namespace
}  // namespace tessary
