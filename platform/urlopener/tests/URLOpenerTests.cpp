#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/urlopener/URLOpener.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedHome.h"

namespace {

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
        std::ofstream script(browser);
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << opened.string() << "'\n";
    }
    ASSERT_EQ(::chmod(browser.c_str(), 0700), 0);
    home.env().set("BROWSER", browser.string());
    home.env().unset("XDG_CURRENT_DESKTOP");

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

}  // namespace
