/*
 * Checks the exact user agent text built from given version, build, system and Qt strings, then
 * the shape of the one built for the running machine.
 */
#include <gtest/gtest.h>

#include <QSysInfo>
#include <QtGlobal>
#include <string>

#include "tavrin/UserAgent.h"

namespace tavrin {
namespace {

TEST(UserAgentText, TheSystemsNameCanNeitherBreakTheHeaderNorCloseTheComment) {
    const struct {
        const char* systemName;
        const char* expected;
    } cases[] = {
        {"Debian GNU/Linux 12 (bookworm)",
         "Tavrin/2.4 (918493; Linux Debian GNU/Linux 12 [bookworm]; Qt 6.4.2)"},
        {"Evil\r\nX-Injected: 1", "Tavrin/2.4 (918493; Linux EvilX-Injected: 1; Qt 6.4.2)"},
        {"Sys\xc3\xa8me \\ 1", "Tavrin/2.4 (918493; Linux Sysme  1; Qt 6.4.2)"},
        {"", "Tavrin/2.4 (918493; Linux ; Qt 6.4.2)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(userAgentText("2.4", "918493", c.systemName, "6.4.2"), c.expected) << c.systemName;
    }
}

TEST(UserAgentText, TheRunningSystemAndQtAreNamed) {
    const std::string text = userAgentText("2.4", "918493");
    EXPECT_TRUE(text.starts_with("Tavrin/2.4 (918493; Linux ")) << text;
    EXPECT_TRUE(text.ends_with(std::string("; Qt ") + qVersion() + ")")) << text;
    for (const char c : text) EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << text;
}

}  // namespace
}  // namespace tavrin
