/*
 * Runs platform::openURL against a fake $BROWSER script and, where a case asks for it, a mock
 * desktop portal on a private session bus. The script writes what it was given to a file under the
 * temporary home, so the tests judge a call by that file, by the portal's own record and by the
 * single result passed to the callback. The environment is set up before openURL is called, and
 * the result is awaited before any file is read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/urlopener/URLOpener.h"
#include "platform_dbus_testing/DBusMock.h"
#include "testbed/PrivateBus.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedHome.h"
#include "testbed/TempDir.h"

namespace {

// A file that doesn't exist reads as an empty string, which the portal cases rely on to show that
// the browser script never ran.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(URLOpenerTest, TheAddressReachesTheBrowserAsOneArgument) {
    testbed::ScopedHome home;
    // xdg-open without a desktop hands the address to $BROWSER: a script that records it.
    const auto opened = home.root() / "opened";
    const auto browser = home.root() / "browser";
    {
        // The inner scope closes the stream, so the script is complete and no longer open for
        // writing when it is executed.
        std::ofstream script(browser);
        // Writes the argument count, a bar and the first argument: an address split at its space
        // would give "2|" and only the first half.
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << opened.string() << "'\n";
    }
    ASSERT_EQ(::chmod(browser.c_str(), 0700), 0);
    home.env().set("BROWSER", browser.string());
    home.env().unset("XDG_CURRENT_DESKTOP");

    // The space, ";" and "$(touch no)" would split the address or create a file named "no" if a
    // shell ever interpreted it.
    const std::string address = "https://example.com/account/a%2Fb?x=1 2;$(touch no)";
    testbed::Recorder<platform::URLOpenResult> results;
    platform::openURL(address, [&](platform::URLOpenResult result) { results.record(std::move(result)); });
    ASSERT_TRUE(results.waitForCount(1));
    const auto result = results.values().front();
    ASSERT_TRUE(result.has_value()) << result.error().description();
    EXPECT_EQ(*result, 0);
    EXPECT_EQ(contentsOf(opened), "1|" + address);
    EXPECT_FALSE(std::filesystem::exists("no"));
}

TEST(URLOpenerTest, ThePortalOnTheSessionBusTakesTheAddressInsteadOfXdgOpen) {
    enum class Bus { none, withoutPortal, withPortal, withRefusingPortal };
    const struct {
        const char* name;
        Bus bus;
        bool opened;
        bool byXdgOpen;
    } cases[] = {
        {"no session bus", Bus::none, true, true},
        {"a session bus without the portal", Bus::withoutPortal, true, true},
        {"the portal", Bus::withPortal, true, false},
        {"the portal refusing", Bus::withRefusingPortal, false, false},
    };
    // A one-time token, as the account page's address carries.
    const std::string address = "https://example.com/account/one-time-token-3f9a";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testbed::ScopedHome home;
        const auto opened = home.root() / "opened";
        const auto browser = home.root() / "browser";
        std::ofstream(browser) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << "'\n";
        ASSERT_EQ(::chmod(browser.c_str(), 0700), 0);
        home.env().set("BROWSER", browser.string());
        home.env().unset("XDG_CURRENT_DESKTOP");

        // Declared in this order so that an early return from a failed ASSERT destroys the portal
        // first, then its bus, then the folder.
        testbed::TempDir busFolder;
        std::unique_ptr<testbed::PrivateBus> bus;
        std::unique_ptr<platform_dbus_testing::DBusMock> portal;
        if (c.bus != Bus::none) {
            auto started = testbed::PrivateBus::start(busFolder.path(), testbed::PrivateBus::Type::session);
            ASSERT_TRUE(started) << started.error();
            bus = std::move(*started);
            home.env().set("DBUS_SESSION_BUS_ADDRESS", bus->address());
        }
        if (c.bus == Bus::withPortal || c.bus == Bus::withRefusingPortal) {
            auto started = platform_dbus_testing::DBusMock::start(bus->address(), URLOPENER_PORTAL_TEMPLATE,
                                                                  "org.freedesktop.portal.Desktop");
            ASSERT_TRUE(started) << started.error();
            portal = std::move(*started);
        }
        // The mock is told to refuse before openURL runs, so the first request already meets the
        // refusal.
        if (c.bus == Bus::withRefusingPortal) {
            ASSERT_TRUE(
                portal->call("/org/freedesktop/portal/desktop", "com.tavrin.Test.OpenURI", "Refuse", {}));
        }

        // Answered later, elsewhere: the caller may be the user interface's thread.
        testbed::Recorder<platform::URLOpenResult> results;
        std::atomic<bool> answeredOnTheCaller{false};
        const auto caller = std::this_thread::get_id();
        platform::openURL(address, [&](platform::URLOpenResult result) {
            // Stored before the result is recorded, since recording is what releases the waiting
            // test thread.
            answeredOnTheCaller = std::this_thread::get_id() == caller;
            results.record(std::move(result));
        });
        ASSERT_TRUE(results.waitForCount(1));
        EXPECT_FALSE(answeredOnTheCaller.load());
        const auto result = results.values().front();
        EXPECT_EQ(result.has_value() && *result == 0, c.opened)
            << (result ? std::to_string(*result) : result.error().description());
        if (!result) {
            // The portal's message quotes the address; the error never does.
            EXPECT_EQ(result.error().description().find("token"), std::string::npos)
                << result.error().description();
            EXPECT_NE(result.error().description().find("org.freedesktop.portal.Error.NotAllowed"),
                      std::string::npos);
        }
        // A refusal must leave the file empty too: openURL doesn't fall back to xdg-open once the
        // portal has answered.
        EXPECT_EQ(contentsOf(opened), c.byXdgOpen ? address : "");
        if (portal) {
            // Checked for the refusing portal as well, which must have received the address
            // unchanged.
            EXPECT_EQ(
                portal->call("/org/freedesktop/portal/desktop", "com.tavrin.Test.OpenURI", "Opened", {}),
                "|" + address + "|0");
            EXPECT_TRUE(portal->stop());
        }
        if (bus) {
            EXPECT_TRUE(bus->stop());
        }
    }
}

}  // namespace
