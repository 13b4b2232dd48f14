/*
 * Opens a tavrin: URL through the system's opener and checks which program receives it. Desktop
 * entries are written into a temporary home, the handler tries to claim the scheme, and the URL is
 * then opened. If our claim holds, the probe program starts and its log line is read back; if the
 * user had chosen another client, a small script writes down the URL it was given.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "facetta/CustomURLSchemeHandler.h"
#include "platform/urlopener/URLOpener.h"
#include "testbed/LogCapture.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

constexpr auto kOurs = "com.tavrin.macos.direct";
// The query and fragment are there to be looked for: our log must not contain them, while another
// client must receive them whole.
constexpr auto kURL = "tavrin://open?token=abc#x";

// The real xdg-open (it hands scheme URLs to their handler only where a display is set) finding
// the handler through the lists the claim writes, in the test's own XDG folders.
class SchemeThroughXdgOpenTest : public ::testing::Test {
protected:
    SchemeThroughXdgOpenTest() {
        auto& env = scoped;
        env.unset("XDG_CURRENT_DESKTOP");
        // Both search paths point into the test's home, so handlers installed on the machine can't
        // take part in the choice.
        env.set("XDG_CONFIG_DIRS", (log.home().root() / "etc").string());
        env.set("XDG_DATA_DIRS", (log.home().root() / "share").string());
        install(kOurs, std::string(FACETTA_SCHEME_PROBE) + " %u");
    }

    void install(const std::string& id, const std::string& exec) const {
        const auto folder = log.home().dataHome() / "applications";
        std::filesystem::create_directories(folder);
        // The stream is a temporary, closed at the end of the statement, so the entry is on disk
        // before anything looks for it. The caller's %u is where the URL is put in.
        std::ofstream(folder / (id + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << exec
            << "\nMimeType=x-scheme-handler/tavrin;\n";
    }

    bool openURL() {
        // The real opener, not the interface's: that one lets only web and mail addresses out.
        constexpr int kPending = -2;
        // Shared with the callback, so a result that comes after the 30 second wait still has
        // somewhere to be written. It starts at -2 for pending, and a failed open gives -1, so
        // only 0 counts as success.
        const auto status = std::make_shared<std::atomic<int>>(kPending);
        platform::openURL(kURL,
                          [status](platform::URLOpenResult result) { *status = result ? *result : -1; });
        const bool finished =
            testbed_desktop::waitForUi([&] { return *status != kPending; }, std::chrono::seconds(30));
        return finished && *status == 0;
    }

    testbed::LogCapture log;
    testbed::ScopedEnv scoped;
    std::shared_ptr<facetta::CustomURLSchemeHandler> handler = facetta::CustomURLSchemeHandler::create();
};

TEST_F(SchemeThroughXdgOpenTest, OurClaimMakesXdgOpenStartUsAndOnlyTheCleanURLIsLogged) {
    ASSERT_TRUE(handler->claimDefaultIfUnclaimed(kOurs));
    ASSERT_TRUE(openURL());
    const auto lines = log.lines("Received Apple Event URL");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.front().ends_with("[CustomURLSchemeHandler]: Received Apple Event URL: tavrin://open"));
    EXPECT_TRUE(log.lines("token").empty());
}

TEST_F(SchemeThroughXdgOpenTest, AnotherChosenHandlerKeepsTheScheme) {
    const auto opened = log.home().root() / "opened";
    const auto other = log.home().root() / "other-client";
    std::ofstream(other) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << "'\n";
    // The script has to be executable for its desktop entry to start it.
    ASSERT_EQ(::chmod(other.c_str(), 0700), 0);
    install("org.other.Client", other.string() + " %u");
    std::filesystem::create_directories(log.home().configHome());
    const std::string chosen = "[Default Applications]\nx-scheme-handler/tavrin=org.other.Client.desktop;\n";
    std::ofstream(log.home().configHome() / "mimeapps.list") << chosen;

    EXPECT_FALSE(handler->claimDefaultIfUnclaimed(kOurs));
    ASSERT_TRUE(openURL());

    std::ostringstream text;
    text << std::ifstream(opened).rdbuf();
    EXPECT_EQ(text.str(), kURL);
    EXPECT_TRUE(log.lines("Received Apple Event URL").empty());
    std::ostringstream list;
    list << std::ifstream(log.home().configHome() / "mimeapps.list").rdbuf();
    // The refused claim must leave the user's list exactly as it was, byte for byte.
    EXPECT_EQ(list.str(), chosen);
}

}  // namespace
