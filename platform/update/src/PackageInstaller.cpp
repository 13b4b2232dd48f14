#include "platform/update/PackageInstaller.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/SystemTools.h"
#include "platform/urlsession/URL.h"

namespace platform {
namespace {

Error installError(std::string description) {
    return Error(std::string(kUpdateErrorDomain), static_cast<std::int64_t>(UpdateErrorCode::installFailed),
                 std::move(description));
}

std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

// The package file and then its download folder, which holds nothing else.
void removeDownload(const std::filesystem::path& package) {
    std::error_code ignored;
    std::filesystem::remove(package, ignored);
    std::filesystem::remove(package.parent_path(), ignored);
}

void finishOnMain(PackageInstaller::Completion done, std::expected<void, Error> result) {
    if (!done) return;
    DispatchQueue::main()->async([done = std::move(done), result = std::move(result)] { done(result); });
}

// apt-get takes an argument as a local package only when it is a path ending in ".deb"; an
// absolute path can never be read as an option either.
bool isInstallablePackage(const std::filesystem::path& package) {
    std::error_code error;
    return package.is_absolute() && package.extension() == ".deb" &&
           std::filesystem::is_regular_file(std::filesystem::symlink_status(package, error));
}

// What apt-get said last on its error stream, kept for the error shown to the user.
struct InstallOutput {
    std::mutex mutex;
    std::string lastError;
};

}  // namespace

bool isDebianInstallation(const std::filesystem::path& executable,
                          const std::filesystem::path& dpkgInfoFolder, const std::string& packageName) {
    if (executable.empty() || packageName.empty()) return false;
    std::ifstream list(dpkgInfoFolder / (packageName + ".list"));
    const auto running = resolved(executable);
    std::string line;
    while (std::getline(list, line)) {
        const std::filesystem::path listed(line);
        if (listed.is_absolute() && listed.filename() == running.filename() && resolved(listed) == running) {
            return true;
        }
    }
    return false;
}

PackageInstaller::Settings PackageInstaller::systemSettings(std::string releasePage, PageOpener openPage) {
    return Settings{.executable = resolved("/proc/self/exe"),
                    .pkexec = std::string(pkexecPath()),
                    .aptGet = std::string(aptGetPath()),
                    .releasePage = std::move(releasePage),
                    .openPage = std::move(openPage)};
}

void PackageInstaller::install(const std::filesystem::path& package, Completion done) const {
    if (isDebianInstallation(settings_.executable, settings_.dpkgInfoFolder, settings_.packageName)) {
        installPackage(package, std::move(done));
    } else {
        openReleasePage(package, std::move(done));
    }
}

// pkexec asks for the administrator's agreement and runs apt-get as root; this may take as long
// as the user needs, so it runs as a watched child and reports when it ends.
void PackageInstaller::installPackage(const std::filesystem::path& package, Completion done) const {
    if (!isInstallablePackage(package)) {
        removeDownload(package);
        return finishOnMain(std::move(done),
                            std::unexpected(installError("The update is not a package file")));
    }
    if (!std::filesystem::path(settings_.pkexec).is_absolute() ||
        !std::filesystem::path(settings_.aptGet).is_absolute()) {
        removeDownload(package);
        return finishOnMain(std::move(done),
                            std::unexpected(installError("The installer could not be found")));
    }
    // --no-remove: an update never takes other packages away; "--" ends apt-get's options.
    const ProcessLaunch launch{
        .path = settings_.pkexec,
        .arguments = {settings_.aptGet, "install", "--yes", "--no-remove", "--", package.string()}};
    auto output = std::make_shared<InstallOutput>();
    auto child = ChildProcess::spawn(
        launch, ProcessHandlers{
                    .outputLine = {},
                    .errorLine =
                        [output](const std::string& line) {
                            std::lock_guard lock(output->mutex);
                            if (!line.empty()) output->lastError = line;
                        },
                    .termination =
                        [output, package, done](int status) {
                            removeDownload(package);
                            if (status == 0) return finishOnMain(done, {});
                            std::string said;
                            {
                                std::lock_guard lock(output->mutex);
                                said = output->lastError;
                            }
                            finishOnMain(done, std::unexpected(installError(
                                                   said.empty() ? "The update was not installed"
                                                                : "The update was not installed: " + said)));
                        }});
    if (!child) {
        removeDownload(package);
        finishOnMain(std::move(done), std::unexpected(installError(child.error().description())));
    }
}

// Outside a Debian installation the package cannot replace what runs; the user gets the page
// that offers the release for their kind of installation.
void PackageInstaller::openReleasePage(const std::filesystem::path& package, Completion done) const {
    removeDownload(package);
    const auto page = URL::parse(settings_.releasePage);
    if (!page || page->scheme() != "https" || page->host().empty() || !settings_.openPage) {
        return finishOnMain(std::move(done),
                            std::unexpected(installError("There is no release page to open")));
    }
    settings_.openPage(settings_.releasePage, [done = std::move(done)](bool opened) {
        if (opened) return finishOnMain(done, {});
        finishOnMain(done, std::unexpected(installError("The release page could not be opened")));
    });
}

}  // namespace platform
