/*
 * Opens an address through the real system path and reads back what the browser was given. The
 * browser is a small script that writes its argument count and first argument to a file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "facetta/Open.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

TEST(RealOpenerTests, TheAddressReachesTheBrowserAsOneArgument) {
    testbed::ScopedHome home;
    // xdg-open without a desktop or a session bus hands the address to $BROWSER: a recording script.
    const auto opened = home.root() / "opened";
    const auto browser = home.root() / "browser";
    // Recording the count as well shows splitting: one whole address gives "1|" and the address.
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << opened.string() << "'\n";
    // A newly written file is not executable, so the script couldn't be started without this.
    ASSERT_EQ(::chmod(browser.c_str(), 0700), 0);
    home.env().set("BROWSER", browser.string());
    home.env().unset("XDG_CURRENT_DESKTOP");

    // The ampersand and $( ) would be acted on if a shell ever parsed the address.
    const std::string address = "https://tavrin.test/help/?q=a%20b&x=$(touch%20no)";
    std::optional<bool> outcome;
    facetta::open(address, [&](bool result) { outcome = result; });
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return outcome.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(*outcome);
    std::ostringstream text;
    text << std::ifstream(opened).rdbuf();
    EXPECT_EQ(text.str(), "1|" + address);
}

}  // namespace
