#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/error/Error.h"

namespace platform {

// True when the running program came from the Debian package `packageName`: dpkg's list of that
// package's files (`<dpkgInfoFolder>/<packageName>.list`) names `executable`, compared after
// both are resolved, so a /bin and /usr/bin merge or a symbolic link does not hide it. A copy
// unpacked elsewhere, or a build tree, is not an installation an update package may replace.
bool isDebianInstallation(const std::filesystem::path& executable,
                          const std::filesystem::path& dpkgInfoFolder, const std::string& packageName);

// Hands a verified update on: in a Debian installation the package goes to
// `pkexec apt-get install`; anywhere else the release page opens instead.
class PackageInstaller {
public:
    using Completion = std::function<void(std::expected<void, Error>)>;
    // Opens an https address; the completion tells whether the desktop took it.
    using PageOpener = std::function<void(const std::string& address, std::function<void(bool opened)>)>;

    struct Settings {
        std::filesystem::path executable;  // the running program, as /proc/self/exe resolves
        std::filesystem::path dpkgInfoFolder = "/var/lib/dpkg/info";
        std::string packageName = "tavrin";
        std::string pkexec;  // absolute paths
        std::string aptGet;
        std::string releasePage;  // https
        PageOpener openPage;
    };

    // The system's tools and the running program; the page opens through `openPage`.
    static Settings systemSettings(std::string releasePage, PageOpener openPage);

    explicit PackageInstaller(Settings settings) : settings_(std::move(settings)) {}

    // Returns at once; `done` runs on the main queue once apt-get has ended (or the page was
    // handed over). The package's folder is removed afterwards either way.
    void install(const std::filesystem::path& package, Completion done) const;

private:
    void installPackage(const std::filesystem::path& package, Completion done) const;
    void openReleasePage(const std::filesystem::path& package, Completion done) const;

    const Settings settings_;
};

}  // namespace platform
