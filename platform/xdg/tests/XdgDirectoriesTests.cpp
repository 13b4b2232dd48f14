/*
 * Runs the platform's XDG folder lookups against a table of environments, each in a scoped home,
 * and compares the results with expected paths. The parameterized test applies a case's variables,
 * writes its user-dirs.dirs if it has one, and only then queries the lookups. A separate test
 * covers an unset or empty HOME, where the account's entry in the password database decides.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/xdg/XdgDirectories.h"
#include "testbed/ScopedHome.h"

namespace {

using testbed::ScopedEnv;

// Paths in a case begin with "~" for the scoped home.
struct Case {
    const char* name;
    // An empty optional unsets the variable. A variable not listed keeps what the scoped home gave
    // it, which is why cases without XDG_RUNTIME_DIR expect "~/../runtime".
    std::vector<ScopedEnv::Change> environment;
    std::optional<std::string> userDirs;  // content of user-dirs.dirs in the expected config home
    std::string config;
    std::string data;
    std::string cache;
    // None means that runtimeDir() must return no value, since this folder has no default under
    // the home.
    std::optional<std::string> runtime;
    std::string documents;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// XDG_DOCUMENTS_DIR is not among these, so cases using this list take their documents folder from
// user-dirs.dirs or the default.
const std::vector<ScopedEnv::Change> kUnset = {{"XDG_CONFIG_HOME", std::nullopt},
                                               {"XDG_DATA_HOME", std::nullopt},
                                               {"XDG_CACHE_HOME", std::nullopt},
                                               {"XDG_RUNTIME_DIR", std::nullopt}};

// In the last-valid-line case, "first" and then "second" are accepted, while the unquoted, the
// relative and the $HOMEX line are skipped, so "~/second" remains. $HOMEX matters because it
// begins with the text $HOME yet names another variable.
const Case kCases[] = {
    {"unset", kUnset, std::nullopt, "~/.config", "~/.local/share", "~/.cache", std::nullopt, "~/Documents"},
    {"empty",
     {{"XDG_CONFIG_HOME", ""},
      {"XDG_DATA_HOME", ""},
      {"XDG_CACHE_HOME", ""},
      {"XDG_RUNTIME_DIR", ""},
      {"XDG_DOCUMENTS_DIR", ""}},
     std::nullopt,
     "~/.config",
     "~/.local/share",
     "~/.cache",
     std::nullopt,
     "~/Documents"},
    {"relative",
     {{"XDG_CONFIG_HOME", "cfg"},
      {"XDG_DATA_HOME", "./data"},
      {"XDG_CACHE_HOME", "cache"},
      {"XDG_RUNTIME_DIR", "run"},
      {"XDG_DOCUMENTS_DIR", "Docs"}},
     std::nullopt,
     "~/.config",
     "~/.local/share",
     "~/.cache",
     std::nullopt,
     "~/Documents"},
    {"absolute",
     {{"XDG_CONFIG_HOME", "~/c"},
      {"XDG_DATA_HOME", "~/d"},
      {"XDG_CACHE_HOME", "~/k"},
      {"XDG_RUNTIME_DIR", "~/r"}},
     std::nullopt,
     "~/c",
     "~/d",
     "~/k",
     "~/r",
     "~/Documents"},
    {"user dirs under home with quotes", kUnset,
     "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
     "  XDG_DOCUMENTS_DIR = \"$HOME/My \\\"Papers\\\"\"\n",
     "~/.config", "~/.local/share", "~/.cache", std::nullopt, "~/My \"Papers\""},
    {"user dirs in a moved config home",
     {{"XDG_CONFIG_HOME", "~/elsewhere"}},
     "XDG_DOCUMENTS_DIR=\"/srv/papers\"\n",
     "~/elsewhere",
     "~/.local/share",
     "~/.cache",
     "~/../runtime",
     "/srv/papers"},
    {"user dirs: the last valid line wins, invalid ones are ignored", kUnset,
     "XDG_DOCUMENTS_DIR=\"$HOME/first\"\nXDG_DOCUMENTS_DIR=\"$HOME/second\"\n"
     "XDG_DOCUMENTS_DIR=$HOME/unquoted\nXDG_DOCUMENTS_DIR=\"relative\"\nXDG_DOCUMENTS_DIR=\"$HOMEX/y\"\n",
     "~/.config", "~/.local/share", "~/.cache", std::nullopt, "~/second"},
    {"user dirs naming the home itself", kUnset, "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "~/.config",
     "~/.local/share", "~/.cache", std::nullopt, "~"},
    {"user dirs without the entry", kUnset, "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "~/.config", "~/.local/share",
     "~/.cache", std::nullopt, "~/Documents"},
    {"documents from the environment before user dirs",
     {{"XDG_DOCUMENTS_DIR", "/env/papers"}},
     "XDG_DOCUMENTS_DIR=\"$HOME/fromfile\"\n",
     "~/.config",
     "~/.local/share",
     "~/.cache",
     "~/../runtime",
     "/env/papers"},
};

// Replaces only a leading "~": with home /tmp/h, "~/c" becomes /tmp/h/c and "~" becomes /tmp/h.
// Other text, such as "cfg" or "", passes through unchanged, so the relative and empty cases
// really set such values.
std::string expand(const std::string& text, const std::filesystem::path& home) {
    if (!text.starts_with("~")) return text;
    return (home.string() + text.substr(1));
}

class XdgDirectoriesTest : public testing::TestWithParam<Case> {};

TEST_P(XdgDirectoriesTest, FoldersFollowTheEnvironment) {
    const Case& c = GetParam();
    testbed::ScopedHome scoped;
    const auto home = scoped.home();
    for (const auto& [name, value] : c.environment) {
        if (value) {
            scoped.env().set(name, expand(*value, home));
        } else {
            scoped.env().unset(name);
        }
    }
    // The file goes where the case expects the config home, not where configHome() says, so a
    // lookup in the wrong folder misses it. The folder is created first because the stream would
    // not create it.
    if (c.userDirs) {
        std::filesystem::path config = expand(c.config, home);
        std::filesystem::create_directories(config);
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before documentsDir() reads it.
        std::ofstream(config / "user-dirs.dirs") << *c.userDirs;
    }
    // Resolves ".." by text alone, without needing the folders to exist. A trailing slash survives
    // and makes paths unequal, so "$HOME/" must come back without it.
    auto normal = [](const std::filesystem::path& path) { return path.lexically_normal(); };
    EXPECT_EQ(normal(platform::configHome()), normal(expand(c.config, home)));
    EXPECT_EQ(normal(platform::dataHome()), normal(expand(c.data, home)));
    EXPECT_EQ(normal(platform::cacheHome()), normal(expand(c.cache, home)));
    auto runtime = platform::runtimeDir();
    // Ends the test on a mismatch, because the check below dereferences c.runtime whenever runtime
    // has a value.
    ASSERT_EQ(runtime.has_value(), c.runtime.has_value());
    if (runtime) {
        EXPECT_EQ(normal(*runtime), normal(expand(*c.runtime, home)));
    }
    EXPECT_EQ(normal(platform::documentsDir()), normal(expand(c.documents, home)));
}

INSTANTIATE_TEST_SUITE_P(Environments, XdgDirectoriesTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // GoogleTest accepts only letters, digits and underscores here,
                                 // and names must stay distinct after the replacement. The cast is
                                 // needed because isalnum is undefined for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

TEST(XdgHomeTest, UnsetOrEmptyHomeFallsBackToThePasswordDatabase) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    // Copied into a path at once, since a later password lookup may overwrite the entry's static
    // storage.
    const std::filesystem::path expected = entry->pw_dir;
    for (const std::optional<std::string>& home :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        ScopedEnv env{{"HOME", home}, {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_DOCUMENTS_DIR", std::nullopt}};
        EXPECT_EQ(platform::homeDirectory(), expected);
        EXPECT_EQ(platform::configHome(), expected / ".config");
    }
}

}  // namespace
