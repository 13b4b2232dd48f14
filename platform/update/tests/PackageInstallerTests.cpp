#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "platform/dispatch/MainLoop.h"
#include "platform/update/PackageInstaller.h"
#include "testbed/TempDir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text,
               fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, mode);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An unpacked installation in a folder of the test: the program, dpkg's list of the package's
// files, a verified download, and a stand-in for pkexec at an absolute path that records its
// arguments one a line and ends as the case says.
class PackageInstallerTest : public ::testing::Test {
protected:
    PackageInstallerTest() {
        writeFile(program_, "program", fs::perms::owner_all);
        writeFile(package_, "package");
    }

    // Writes one absolute path a line, as dpkg does, and replaces the list of an earlier call.
    void listInPackage(const std::vector<std::string>& files) {
        std::string list;
        for (const auto& file : files) list += file + "\n";
        writeFile(info() / "tavrin.list", list);
    }
    // The message goes to standard error, where the installer is expected to pick up the reason
    // for a failure. It is put between single quotes in the script, so it must not contain one
    // itself.
    void fakePkexec(int status, const std::string& said = {}) {
        writeFile(pkexec(),
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (root() / "arguments").string() + "'\n" +
                      (said.empty() ? "" : "echo '" + said + "' >&2\n") + "exit " + std::to_string(status) +
                      "\n",
                  fs::perms::owner_all);
    }

    // Turns the asynchronous installation into a plain result. The optional tells "no answer yet"
    // from an answer, and a wait that runs out after ten seconds comes back as an error of its
    // own.
    std::expected<void, Error> install(const fs::path& package) {
        PackageInstaller installer(
            {.executable = program_,
             .dpkgInfoFolder = info(),
             .pkexec = pkexec().string(),
             .aptGet = "/usr/bin/apt-get",
             .releasePage = "https://www.tavrin.test/download",
             .openPage = [this](const std::string& address, std::function<void(bool)> done) {
                 // Answers at once that the page was opened, so a test sees in opened_ whether the
                 // installer chose this way.
                 opened_.push_back(address);
                 done(true);
             }});
        std::optional<std::expected<void, Error>> result;
        installer.install(package, [&](std::expected<void, Error> outcome) { result = std::move(outcome); });
        MainLoop::runUntil([&] { return result.has_value(); }, std::chrono::seconds(10));
        if (!result) return std::unexpected(Error("test", 0, "no completion"));
        return *result;
    }

    fs::path root() const { return dir_.path(); }
    fs::path info() const { return root() / "info"; }
    fs::path pkexec() const { return root() / "tools" / "pkexec"; }
    std::string recordedArguments() const { return readFile(root() / "arguments"); }

    // Must stay ahead of program_ and package_, whose paths are built from it.
    testbed::TempDir dir_;
    const fs::path program_ = dir_.path() / "opt" / "bin" / "tavrin";
    // The package has a download folder to itself. The tests check that this parent folder is
    // gone, not just the file.
    const fs::path package_ = dir_.path() / "updates" / "download-abc123" / "tavrin_3.1_amd64.deb";
    std::vector<std::string> opened_;
};

TEST_F(PackageInstallerTest, TellsAnInstalledProgramFromACopyElsewhere) {
    fs::create_directories(root() / "usr");
    // Makes usr/opt another way to opt, so usr/opt/bin/tavrin and opt/bin/tavrin are the same file
    // under two names. The second case passes only if the comparison sees through the link.
    fs::create_symlink(root() / "opt", root() / "usr" / "opt");
    struct Case {
        const char* name;
        std::vector<std::string> listed;  // relative to the test's folder
        bool writeList;
        bool installed;
    };
    const Case cases[] = {
        {"the program is listed", {"/opt", "/opt/bin", "/opt/bin/tavrin"}, true, true},
        {"listed through a linked folder", {"/usr/opt/bin/tavrin"}, true, true},
        {"another file of the same name", {"/elsewhere/bin/tavrin"}, true, false},
        {"only its folder", {"/opt/bin"}, true, false},
        {"no list", {}, false, false},
    };
    // This file really exists, so the case of the same name can't be turned down merely because
    // its path is missing.
    writeFile(root() / "elsewhere" / "bin" / "tavrin", "other");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the list of the previous case, without which "no list" would still find one.
        // Removing a file that isn't there is no error.
        fs::remove(info() / "tavrin.list");
        if (c.writeList) {
            std::vector<std::string> files;
            // Joined as strings on purpose: the listed names begin with a slash, and the path
            // operator would drop the root in front of them.
            for (const auto& file : c.listed) files.push_back(root().string() + file);
            listInPackage(files);
        }
        EXPECT_EQ(isDebianInstallation(program_, info(), "tavrin"), c.installed);
    }
}

TEST_F(PackageInstallerTest, HandsThePackageToAptGetThroughPkexecWithoutOptionsFromItsName) {
    listInPackage({program_.string()});
    fakePkexec(0);
    EXPECT_TRUE(install(package_).has_value());
    // The "--" ends the options, so whatever follows is taken as a file even if it began with a
    // dash. The exact comparison also fails if an argument is added, lost or moved.
    EXPECT_EQ(recordedArguments(),
              "/usr/bin/apt-get\ninstall\n--yes\n--no-remove\n--\n" + package_.string() + "\n");
    EXPECT_TRUE(opened_.empty());
    EXPECT_FALSE(fs::exists(package_.parent_path()));
}

TEST_F(PackageInstallerTest, AFailedOrRefusedInstallationSaysWhyAndLeavesNothing) {
    listInPackage({program_.string()});
    fakePkexec(126, "Error executing command as another user: Request dismissed");
    const auto result = install(package_);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().description().find("Request dismissed"), std::string::npos);
    EXPECT_FALSE(fs::exists(package_.parent_path()));
}

TEST_F(PackageInstallerTest, OnlyAnAbsoluteDebianPackageFileIsHandedOn) {
    listInPackage({program_.string()});
    fakePkexec(0);
    const fs::path notPackage = root() / "updates" / "download-def456" / "update.pkg";
    writeFile(notPackage, "package");
    const fs::path relative = "updates/download-abc123/tavrin_3.1_amd64.deb";
    const fs::path link = root() / "updates" / "download-ghi789" / "linked.deb";
    fs::create_directories(link.parent_path());
    fs::create_symlink(package_, link);
    for (const fs::path& package : {notPackage, relative, link}) {
        SCOPED_TRACE(package.string());
        EXPECT_FALSE(install(package).has_value());
    }
    EXPECT_FALSE(fs::exists(root() / "arguments"));
}

// The list exists but names a different program path, so this copy doesn't count as installed by
// the package. Opening the page is then a success, and the package is removed because nothing will
// use it.
TEST_F(PackageInstallerTest, ElsewhereOpensTheReleasePageAndDropsThePackage) {
    listInPackage({(root() / "elsewhere" / "tavrin").string()});
    fakePkexec(0);
    EXPECT_TRUE(install(package_).has_value());
    EXPECT_EQ(opened_, std::vector<std::string>{"https://www.tavrin.test/download"});
    EXPECT_FALSE(fs::exists(root() / "arguments"));
    EXPECT_FALSE(fs::exists(package_.parent_path()));
}

}  // namespace
}  // namespace platform
