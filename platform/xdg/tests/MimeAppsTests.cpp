/*
 * Tests the lookup and editing of MIME defaults, and the search-path lists beneath them, on real
 * files in a private home. A fixture points the XDG variables at folders inside that home, and
 * short place names such as "etc/mimeapps.list" say which folder a file goes to. Lookup rules are
 * rows of one table, each run against a fresh set of folders. The tests for setting a default
 * compare the whole text of the list, so a change to any other line shows up as a failure.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/xdg/MimeApps.h"
#include "platform/xdg/XdgDirectories.h"
#include "testbed/ScopedHome.h"

namespace {

// The one type that the lookups ask for and the setter changes; other types appear in the files
// only to show that they are left alone.
constexpr auto kType = "x-scheme-handler/tavrin";

// A private home whose system folders sit beside it: "config/", "data/" are the user's,
// "etc/" and "share/" the system's, "desktop" the current desktop.
class MimeAppsFolders {
public:
    // Redirects the system folders as well, so that applications installed on the machine cannot
    // change the results. This must happen before a MimeApps is constructed, because it takes its
    // folders from the environment at that point. The two desktop names give two prefixed lists
    // per folder.
    MimeAppsFolders() {
        scoped_.env().set("XDG_CONFIG_DIRS", (scoped_.root() / "etc").string());
        scoped_.env().set("XDG_DATA_DIRS", (scoped_.root() / "share").string());
        scoped_.env().set("XDG_CURRENT_DESKTOP", "Test:GNOME");
    }

    // The part before the first slash picks the folder: "config/mimeapps.list" lies in the config
    // home and "data/applications/a.desktop" in the data home. Any other first part, such as "etc"
    // or "dotfiles", is a folder directly below the private root.
    std::filesystem::path resolve(const std::string& place) const {
        const auto slash = place.find('/');
        const std::string top = place.substr(0, slash);
        const std::string rest = place.substr(slash + 1);
        if (top == "config") return scoped_.configHome() / rest;
        if (top == "data") return scoped_.dataHome() / rest;
        return scoped_.root() / top / rest;
    }

    // Creates the parent folders first, since an ofstream cannot create them and would write
    // nothing.
    void write(const std::string& place, const std::string& content) const {
        const auto path = resolve(place);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << content;
    }

    // Gives an empty string when the file does not exist, so a list that was not written fails a
    // comparison rather than stopping the test.
    std::string read(const std::string& place) const {
        std::ifstream file(resolve(place));
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

private:
    testbed::ScopedHome scoped_;
};

// Puts text/plain ahead of the tested type, so that a lookup has to search the whole MimeType list
// and not only its first entry.
std::string handlerEntry(const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=H\nExec=h %u\nMimeType=text/plain;" + std::string(kType) +
           ";\n" + extra;
}

// A whole list file with one group and one key. The value is used as given, so rows can leave out
// the final semicolon and show that both forms are read.
std::string list(const std::string& group, const std::string& value) {
    return "[" + group + "]\n" + kType + "=" + value + "\n";
}

// One row of the lookup table: the files to write, as place and content, and the expected answers
// of the three queries for the tested type.
struct LookupCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> handlers;
    std::optional<std::string> explicitDefault;
    std::optional<std::string> defaultHandler;
};

// GoogleTest calls this to show a parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

// Both lie in the system's data folder and differ only in their id, so a.desktop comes first by
// sorting. The table below uses this vector while it is being initialised, so the definition must
// stay above it.
const std::vector<std::pair<std::string, std::string>> kTwoInstalled = {
    {"share/applications/a.desktop", handlerEntry()}, {"share/applications/b.desktop", handlerEntry()}};

// Copies the two standard entries and appends the row's own files, leaving the shared vector
// unchanged for the other rows.
std::vector<std::pair<std::string, std::string>> withTwo(
    std::vector<std::pair<std::string, std::string>> more) {
    auto files = kTwoInstalled;
    files.insert(files.end(), more.begin(), more.end());
    return files;
}

const LookupCase kLookupCases[] = {
    {"nothing installed", {}, {}, std::nullopt, std::nullopt},
    {"handlers without a default", kTwoInstalled, {"a.desktop", "b.desktop"}, std::nullopt, "a.desktop"},
    {"user default",
     withTwo({{"config/mimeapps.list", list("Default Applications", "b.desktop;")}}),
     {"a.desktop", "b.desktop"},
     "b.desktop",
     "b.desktop"},
    {"system default",
     withTwo({{"etc/mimeapps.list", list("Default Applications", "b.desktop")}}),
     {"a.desktop", "b.desktop"},
     "b.desktop",
     "b.desktop"},
    {"default in the data folder's list",
     withTwo({{"share/applications/mimeapps.list", list("Default Applications", "b.desktop")}}),
     {"a.desktop", "b.desktop"},
     "b.desktop",
     "b.desktop"},
    {"user list before the system's",
     withTwo({{"etc/mimeapps.list", list("Default Applications", "a.desktop")},
              {"config/mimeapps.list", list("Default Applications", "b.desktop")}}),
     {"a.desktop", "b.desktop"},
     "b.desktop",
     "b.desktop"},
    {"desktop-specific list wins",
     withTwo({{"config/mimeapps.list", list("Default Applications", "b.desktop")},
              {"config/gnome-mimeapps.list", list("Default Applications", "a.desktop")}}),
     {"a.desktop", "b.desktop"},
     "a.desktop",
     "a.desktop"},
    {"uninstalled default falls back within the list",
     withTwo({{"config/mimeapps.list", list("Default Applications", "gone.desktop;b.desktop;")}}),
     {"a.desktop", "b.desktop"},
     "b.desktop",
     "b.desktop"},
    {"uninstalled default falls back to the next list",
     withTwo({{"config/mimeapps.list", list("Default Applications", "gone.desktop")},
              {"etc/mimeapps.list", list("Default Applications", "b.desktop")}}),
     {"a.desktop", "b.desktop"},
     "b.desktop",
     "b.desktop"},
    {"only uninstalled defaults: the first handler",
     withTwo({{"config/mimeapps.list", list("Default Applications", "gone.desktop")}}),
     {"a.desktop", "b.desktop"},
     std::nullopt,
     "a.desktop"},
    {"removed association",
     withTwo({{"config/mimeapps.list", list("Removed Associations", "a.desktop;")}}),
     {"b.desktop"},
     std::nullopt,
     "b.desktop"},
    {"a removal below an addition leaves it",
     withTwo({{"config/mimeapps.list", list("Added Associations", "a.desktop")},
              {"etc/mimeapps.list", list("Removed Associations", "a.desktop")}}),
     {"a.desktop", "b.desktop"},
     std::nullopt,
     "a.desktop"},
    {"added association first, even without the type in its entry",
     withTwo({{"share/applications/z.desktop", "[Desktop Entry]\nType=Application\nName=Z\nExec=z\n"},
              {"config/mimeapps.list", list("Added Associations", "z.desktop;gone.desktop;")}}),
     {"z.desktop", "a.desktop", "b.desktop"},
     std::nullopt,
     "z.desktop"},
    {"sub-folder id",
     {{"share/applications/vendor/c.desktop", handlerEntry()}},
     {"vendor-c.desktop"},
     std::nullopt,
     "vendor-c.desktop"},
    {"hidden user entry deletes the system's",
     withTwo({{"data/applications/a.desktop", "[Desktop Entry]\nHidden=true\n"},
              {"config/mimeapps.list", list("Default Applications", "a.desktop")}}),
     {"b.desktop"},
     std::nullopt,
     "b.desktop"},
    {"user entry without the type shadows the system's",
     withTwo({{"data/applications/a.desktop", "[Desktop Entry]\nType=Application\nName=A\nExec=a\n"}}),
     {"b.desktop"},
     std::nullopt,
     "b.desktop"},
    {"another type's default does not count",
     withTwo({{"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=a.desktop\n"}}),
     {"a.desktop", "b.desktop"},
     std::nullopt,
     "a.desktop"},
};

// Needs no members of its own; it ties the table's rows to the test below.
class MimeAppsLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(MimeAppsLookupTest, FollowsTheListsAndEntries) {
    const auto& c = GetParam();
    MimeAppsFolders folders;
    for (const auto& [place, content] : c.files) folders.write(place, content);
    // Constructed after the fixture has set the environment. The files could also be written
    // later, as each query reads them anew.
    const platform::MimeApps apps;
    EXPECT_EQ(apps.handlers(kType), c.handlers);
    EXPECT_EQ(apps.explicitDefault(kType), c.explicitDefault);
    // Follows from the other two answers: the explicit default if there is one, else the first
    // handler, else nothing.
    EXPECT_EQ(apps.defaultHandler(kType), c.defaultHandler);
}

INSTANTIATE_TEST_SUITE_P(Cases, MimeAppsLookupTest, testing::ValuesIn(kLookupCases),
                         [](const testing::TestParamInfo<LookupCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "user default" becomes "user_default". The results must
                             // also differ from row to row, which a new row's name has to respect.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// The same key also stands under Added Associations, where it must survive, so the edit has to
// know which group it is in. The line to replace has blanks around its "=", which shows that keys
// are compared after trimming.
TEST(MimeAppsSetDefaultTest, ChangesOnlyItsKeyAndKeepsTheMode) {
    MimeAppsFolders folders;
    folders.write("config/mimeapps.list",
                  "# my choices\n"
                  "[Added Associations]\n"
                  "x-scheme-handler/tavrin=other.desktop;\n"
                  "\n"
                  "[Default Applications]\n"
                  "text/plain=editor.desktop;\n"
                  "x-scheme-handler/tavrin = other.desktop;\n"
                  "image/png=viewer.desktop\n"
                  "\n"
                  "[X-Own Group]\n"
                  "key=value\n");
    const auto file = folders.resolve("config/mimeapps.list");
    // 0640 differs from the 0644 given to a new list, so the check at the end can tell a kept mode
    // from a default one.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

    ASSERT_TRUE(platform::MimeApps().setDefault(kType, "ours.desktop"));

    EXPECT_EQ(folders.read("config/mimeapps.list"),
              "# my choices\n"
              "[Added Associations]\n"
              "x-scheme-handler/tavrin=other.desktop;\n"
              "\n"
              "[Default Applications]\n"
              "text/plain=editor.desktop;\n"
              "x-scheme-handler/tavrin=ours.desktop;\n"
              "image/png=viewer.desktop\n"
              "\n"
              "[X-Own Group]\n"
              "key=value\n");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask removes the file-type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Covers the ways of inserting when there is no key to replace: into a new file, as a new group at
// the end, and into an existing group.
TEST(MimeAppsSetDefaultTest, AddsTheKeyOrTheGroupWhereMissing) {
    struct Case {
        const char* name;
        std::optional<std::string> before;
        std::string after;
    };
    // The row without the group has no newline after its last line; the result gains one, then a
    // blank line and the new group. In the last row the key goes directly below text/plain, above
    // the blank line that separates the next group.
    const Case cases[] = {
        {"no file", std::nullopt, "[Default Applications]\nx-scheme-handler/tavrin=ours.desktop;\n"},
        {"no group", "[Added Associations]\ntext/plain=e.desktop;",
         "[Added Associations]\ntext/plain=e.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/tavrin=ours.desktop;\n"},
        {"group without the key", "[Default Applications]\ntext/plain=e.desktop;\n\n[Other]\nk=v\n",
         "[Default "
         "Applications]\ntext/plain=e.desktop;\nx-scheme-handler/tavrin=ours.desktop;\n\n[Other]\nk=v\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home for each row, so that no list is left over from the row before.
        MimeAppsFolders folders;
        if (c.before) folders.write("config/mimeapps.list", *c.before);
        ASSERT_TRUE(platform::MimeApps().setDefault(kType, "ours.desktop"));
        EXPECT_EQ(folders.read("config/mimeapps.list"), c.after);
        // The second call finds the key written by the first and takes the replacing path, which
        // must give the same text.
        EXPECT_EQ(platform::MimeApps().setDefault(kType, "ours.desktop").has_value(), true);
        EXPECT_EQ(folders.read("config/mimeapps.list"), c.after) << "a second write changes nothing";
    }
}

// The config home holds only a link to a list kept in another folder. The new key has to reach
// that file, and the link has to remain a link.
TEST(MimeAppsSetDefaultTest, WritesThroughALinkedList) {
    MimeAppsFolders folders;
    folders.write("dotfiles/mimeapps.list", "[Default Applications]\n");
    const auto link = folders.resolve("config/mimeapps.list");
    // The link is made directly and not through the fixture's write, so its folder has to be
    // created here.
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(folders.resolve("dotfiles/mimeapps.list"), link);

    ASSERT_TRUE(platform::MimeApps().setDefault(kType, "ours.desktop"));

    // Replacing the file at the link's own path would leave a regular file there and the linked
    // list unchanged.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(folders.read("dotfiles/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/tavrin=ours.desktop;\n");
}

TEST(MimeAppsSetDefaultTest, RefusesWhatWouldChangeOtherLines) {
    MimeAppsFolders folders;
    // The first three ids lack the suffix, would split into two list entries, or would add lines
    // of their own. The types would break the key line at a newline or at "=", or leave the key
    // empty.
    const std::pair<std::string, std::string> refused[] = {
        {kType, "ours"},
        {kType, "a;b.desktop"},
        {kType, "ours\n[Default Applications]\ntext/plain=evil.desktop"},
        {"text/plain\nimage/png", "ours.desktop"},
        {"a=b", "ours.desktop"},
        {"", "ours.desktop"},
    };
    for (const auto& [type, id] : refused) {
        const auto result = platform::MimeApps().setDefault(type, id);
        ASSERT_FALSE(result.has_value()) << type << " " << id;
        EXPECT_EQ(result.error().code(), EINVAL);
    }
    // The arguments are checked before any folder or file is created, so a refused call leaves no
    // list behind.
    EXPECT_FALSE(std::filesystem::exists(folders.resolve("config/mimeapps.list")));
}

// Tests configDirs and dataDirs together, since both follow the same rules and differ only in
// their defaults.
TEST(XdgSearchPathTest, ListsKeepOrderAndDropRelativeEntries) {
    struct Case {
        std::optional<std::string> value;
        std::vector<std::filesystem::path> config;
        std::vector<std::filesystem::path> data;
    };
    // The first three rows expect the defaults: no value, an empty one, and one with only relative
    // entries all count as unset. In the last, the empty entry and "rel" drop out, while "/a/"
    // keeps its trailing slash.
    const Case cases[] = {
        {std::nullopt, {"/etc/xdg"}, {"/usr/local/share", "/usr/share"}},
        {"", {"/etc/xdg"}, {"/usr/local/share", "/usr/share"}},
        {"relative:also", {"/etc/xdg"}, {"/usr/local/share", "/usr/share"}},
        {"/b::rel:/a/", {"/b", "/a/"}, {"/b", "/a/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        // Both variables get the same value, so one row checks both functions.
        testbed::ScopedEnv env{{"XDG_CONFIG_DIRS", c.value}, {"XDG_DATA_DIRS", c.value}};
        EXPECT_EQ(platform::configDirs(), c.config);
        EXPECT_EQ(platform::dataDirs(), c.data);
    }
}

}  // namespace
