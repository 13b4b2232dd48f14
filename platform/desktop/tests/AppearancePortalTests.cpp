#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QUuid>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/Appearance.h"
#include "testbed/PrivateBus.h"
#include "testbed/TempDir.h"
#include "testbed_desktop/QtDBusMock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using platform::Appearance;
using platform::ColorScheme;

constexpr auto kPortal = "org.freedesktop.portal.Desktop";

class AppearancePortal : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = testbed::PrivateBus::start(folder_.path(), testbed::PrivateBus::Type::session);
        ASSERT_TRUE(started) << started.error();
        bus_ = std::move(*started);
        connectionName_ = QUuid::createUuid().toString();
        Appearance::shared().set(ColorScheme::light);
    }
    void TearDown() override {
        // A fresh follower on no bus, so the next test starts clean.
        Appearance::shared().follow(QDBusConnection(QString()), ColorScheme::light);
        testbed_desktop::drainUi();
        QDBusConnection::disconnectFromBus(connectionName_);
    }

    std::unique_ptr<testbed_desktop::QtDBusMock> startPortal(const std::string& parameters) {
        auto mock = testbed_desktop::QtDBusMock::start(bus_->address(), "desktop_portal", parameters, kPortal);
        EXPECT_TRUE(mock) << mock.error();
        return mock ? std::move(*mock) : nullptr;
    }
    QDBusConnection appBus() {
        return QDBusConnection::connectToBus(QString::fromStdString(bus_->address()), connectionName_);
    }

    testbed::TempDir folder_;
    std::unique_ptr<testbed::PrivateBus> bus_;
    QString connectionName_;
};

struct PortalCase {
    const char* name;
    const char* parameters;  // empty: no portal on the bus
    ColorScheme fallback;
    ColorScheme expected;
};

TEST_F(AppearancePortal, ReadsSchemeOrFallsBack) {
    const PortalCase cases[] = {
        {.name = "dark", .parameters = R"({"scheme": 1})", .fallback = ColorScheme::light, .expected = ColorScheme::dark},
        {.name = "light", .parameters = R"({"scheme": 2})", .fallback = ColorScheme::dark, .expected = ColorScheme::light},
        {.name = "no preference", .parameters = R"({"scheme": 0})", .fallback = ColorScheme::dark, .expected = ColorScheme::dark},
        {.name = "nested variant", .parameters = R"({"scheme": 1, "nested": true})", .fallback = ColorScheme::light,
         .expected = ColorScheme::dark},
        {.name = "unknown key", .parameters = R"({"missing": true})", .fallback = ColorScheme::dark,
         .expected = ColorScheme::dark},
        {.name = "no portal", .parameters = "", .fallback = ColorScheme::dark, .expected = ColorScheme::dark},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::unique_ptr<testbed_desktop::QtDBusMock> portal;
        if (*each.parameters != '\0') {
            portal = startPortal(each.parameters);
            ASSERT_TRUE(portal);
        }
        auto& appearance = Appearance::shared();
        const ColorScheme other = each.expected == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
        appearance.set(other);
        int changes = 0;
        auto token = appearance.addObserver([&](ColorScheme) { ++changes; });
        appearance.follow(appBus(), each.fallback);
        EXPECT_TRUE(testbed_desktop::waitForUi([&] { return changes > 0; }));
        EXPECT_EQ(appearance.scheme(), each.expected);
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(AppearancePortal, FollowsSettingChangedOnce) {
    auto portal = startPortal(R"({"scheme": 2})");
    ASSERT_TRUE(portal);
    auto& appearance = Appearance::shared();
    appearance.set(ColorScheme::dark);
    std::vector<ColorScheme> heard;
    auto token = appearance.addObserver([&](ColorScheme scheme) { heard.push_back(scheme); });
    appearance.follow(appBus(), ColorScheme::dark);
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return heard.size() == 1; }));
    ASSERT_TRUE(portal->emitSignal("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                   "SettingChanged", "ssv",
                                   {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                                    QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)))}));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return heard.size() == 2; }));
    // Another key of the namespace changes nothing: signals arrive in order, so once the next
    // scheme change is heard, the one before it was passed over.
    const auto emitSetting = [&](const char* key, unsigned value) {
        return portal->emitSignal("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                  "SettingChanged", "ssv",
                                  {QStringLiteral("org.freedesktop.appearance"), QString(key),
                                   QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)))});
    };
    ASSERT_TRUE(emitSetting("accent-color", 2));
    ASSERT_TRUE(emitSetting("color-scheme", 2));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard, (std::vector<ColorScheme>{ColorScheme::light, ColorScheme::dark, ColorScheme::light}));
}

}  // namespace
