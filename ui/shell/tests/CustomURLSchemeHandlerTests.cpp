/*
 * Checks how tavrin: URLs are recognised and logged, and how an application becomes their default
 * handler. The logging test sends URLs before, during and after registration and reads the
 * captured log. The default handler tests work on desktop entries and a mimeapps.list written
 * below a scoped home. There the fixture's helpers prepare the files, the handler is asked or told
 * to claim the scheme, and the list is read back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "facetta/CustomURLSchemeHandler.h"
#include "testbed/LogCapture.h"

namespace {

using facetta::CustomScheme;
using facetta::CustomURLSchemeHandler;

// The text before the first colon has to be exactly the scheme, in any letter case. "Tavrin:"
// passes with nothing after the colon, "tavrin" fails for want of one, and "tavrin/a:b" fails
// because its part before the colon is "tavrin/a". A leading line break is not skipped.
TEST(CustomSchemeTest, TheSchemeIsOursInAnyLetterCase) {
    const struct {
        std::string text;
        bool ours;
    } cases[] = {
        {"tavrin://open", true}, {"TAVRIN:x", true}, {"Tavrin:", true},  {"tAvRiN://a?b", true},
        {"https://x", false},    {"", false},        {"tavrin", false},  {"xtavrin:a", false},
        {"\ntavrin:a", false},  {"tavrin/a:b", false}, {"tavrin.morvik", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(facetta::isCustomSchemeURL(c.text), c.ours);
    }
}

TEST(CustomURLSchemeHandlerTest, LogsReceivedURLsOnlyWhileRegistered) {
    testbed::LogCapture log;
    auto handler = CustomURLSchemeHandler::create();
    handler->handleURL("tavrin://before");
    handler->register_();
    handler->handleURL("tavrin://open?token=abc#x");
    handler->handleURL("TAVRIN://abc@upper\nFORGED");
    handler->handleURL("https://elsewhere?token=abc");
    handler->unregister();
    handler->handleURL("tavrin://after");

    const auto lines = log.lines("Received Apple Event URL");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("[CustomURLSchemeHandler]: Received Apple Event URL: tavrin://open"));
    EXPECT_TRUE(lines[1].ends_with("Received Apple Event URL: TAVRIN://upper\\u{0A}FORGED")) << lines[1];
    // Searches the entire captured log, so the token of the ignored https URL must not appear in
    // some other message either.
    EXPECT_TRUE(log.lines("abc").empty());
    EXPECT_EQ(log.lines("FORGED"), std::vector<std::string>{lines[1]});
}

// The user's config home and a system data folder beside the scoped home.
class SchemeDefaultTest : public ::testing::Test {
protected:
    // Points the system-wide lookup folders into the scoped root, so that applications installed
    // on the machine do not enter the results. The current desktop is unset because it can bring
    // in desktop-specific lists that take precedence over mimeapps.list.
    SchemeDefaultTest() {
        env.set("XDG_CONFIG_DIRS", (root() / "etc").string());
        env.set("XDG_DATA_DIRS", (root() / "share").string());
        env.unset("XDG_CURRENT_DESKTOP");
    }

    std::filesystem::path root() const { return log.home().root(); }
    std::filesystem::path userList() const { return log.home().configHome() / "mimeapps.list"; }

    // The identifier is the file name without ".desktop", and the MimeType line is what offers the
    // application for the scheme. The temporary stream closes at the end of the statement, so the
    // entry is complete on disk when the function returns.
    void install(const std::string& id) const {
        const auto folder = root() / "share" / "applications";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / (id + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << id
            << " %u\nMimeType=x-scheme-handler/tavrin;\n";
    }

    void writeUserList(const std::string& content) const {
        std::filesystem::create_directories(userList().parent_path());
        std::ofstream(userList()) << content;
    }

    std::optional<std::string> readUserList() const {
        std::ifstream file(userList());
        // A missing list is reported as nullopt, which keeps it distinct from an empty one.
        if (!file) return std::nullopt;
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    testbed::LogCapture log;
    testbed::ScopedEnv env;
    // Created before the constructor body sets the variables, so the folders have to be looked up
    // when a query is made, not at creation.
    std::shared_ptr<CustomURLSchemeHandler> handler = CustomURLSchemeHandler::create();
};

TEST_F(SchemeDefaultTest, NoHandlerApplication) {
    EXPECT_TRUE(handler->applications(CustomScheme::tavrin).empty());
    EXPECT_EQ(handler->defaultApplication(CustomScheme::tavrin), std::nullopt);
}

TEST_F(SchemeDefaultTest, HandlersAndTheDefaultAreBundleIdentifiers) {
    install("com.tavrin.macos.direct");
    install("org.other.Client");
    EXPECT_EQ(handler->applications(CustomScheme::tavrin),
              (std::vector<std::string>{"com.tavrin.macos.direct", "org.other.Client"}));
    ASSERT_TRUE(handler->setDefaultApplicationForURLScheme("org.other.Client", CustomScheme::tavrin));
    EXPECT_EQ(handler->defaultApplication(CustomScheme::tavrin), "org.other.Client");
}

TEST_F(SchemeDefaultTest, ClaimsTheSchemeOnlyWhenNobodyChoseAHandler) {
    constexpr auto kOurs = "com.tavrin.macos.direct";
    const std::string othersChoice =
        "[Default Applications]\nx-scheme-handler/tavrin=org.other.Client.desktop;\n";
    const std::string ourChoice =
        "[Default Applications]\nx-scheme-handler/tavrin=com.tavrin.macos.direct.desktop;\n";
    struct Case {
        const char* name;
        std::optional<std::string> before;
        // Both the result expected from the claim and whether the list may be touched.
        bool written;
        std::optional<std::string> after;
        const char* defaultAfter;
    };
    const Case cases[] = {
        {"another's explicit default stays", othersChoice, false, othersChoice, "org.other.Client"},
        {"no list: ours", std::nullopt, true, ourChoice, kOurs},
        {"an uninstalled default does not count",
         "[Default Applications]\nx-scheme-handler/tavrin=gone.desktop;\n", true, ourChoice, kOurs},
        {"ours already: no write", ourChoice, false, ourChoice, kOurs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the list left by the previous row, so that the row without one really starts
        // without.
        std::filesystem::remove_all(log.home().configHome());
        install(kOurs);
        install("org.other.Client");
        if (c.before) writeUserList(*c.before);
        const auto modified =
            c.before ? std::optional(std::filesystem::last_write_time(userList())) : std::nullopt;

        EXPECT_EQ(handler->claimDefaultIfUnclaimed(kOurs), c.written);

        EXPECT_EQ(readUserList(), c.after);
        // Rewriting the same content would pass the comparison above; the unchanged modification
        // time shows that no write took place.
        if (!c.written && modified) {
            EXPECT_EQ(std::filesystem::last_write_time(userList()), *modified);
        }
        EXPECT_EQ(handler->defaultApplication(CustomScheme::tavrin), c.defaultAfter);
    }
}

}  // namespace
