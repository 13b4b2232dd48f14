/*
 * Builds the crash-report, usage and update services in dependency order from the deployment's
 * constants. The clients come first, then the analytics sink that takes both, then the preference
 * store shared by the update dialog's controller and the updater. The constructor body ties them
 * together: consent switches sending on both clients, and a settings record carries the store, key
 * and dialog controller to the update framework, which is made through a callback given to the
 * updater.
 */
#include "tavrin/ClientServices.h"

#include <cstdint>
#include <string>
#include <vector>

#include "bedrune/Logger.h"
#include "facetta/ApplicationPreferences.h"
#include "facetta/Open.h"
#include "facetta/UpdateDialogController.h"
#include "facetta/UpdateDialogWidget.h"
#include "platform/base/Hex.h"
#include "platform/reports/ReportClient.h"
#include "platform/update/FeedUpdateFramework.h"
#include "platform/update/PackageInstaller.h"
#include "platform/urlsession/URLSession.h"
#include "platform/usage/UsageClient.h"
#include "platform/xdg/XdgDirectories.h"
#include "tavrin/AnalyticsConfigurator.h"
#include "tavrin/AnalyticsManager.h"
#include "tavrin/Constants.h"
#include "tavrin/ReportingConsent.h"
#include "tavrin/Updater.h"
#include "tavrin/Watchman.h"
#include "tessary/AnalyticsDataStorage.h"

namespace tavrin {

namespace {

void logServiceLine(std::string_view line) { bedrune::Logger::log(std::string(line)); }

// The deployment's key was checked at configure time: 64 hexadecimal digits or nothing.
std::vector<std::uint8_t> updatePublicKey() {
    // Text that doesn't decode gives an empty key rather than an error, the same as no key at all.
    return platform::hexDecode(UpdateKeys::updatePublicKey).value_or(std::vector<std::uint8_t>{});
}

// std::stoll throws when no number can be read from the start or it doesn't fit, and that would
// end the constructor. Text after the digits is ignored, so "412-a" gives 412.
std::int64_t currentBuild() { return std::stoll(std::string(Constants::buildNumber)); }

std::string releasePage() {
    return "https://" + std::string(MarketingProperties::siteEndpoint) + "/download/";
}

}  // namespace

std::filesystem::path ClientServices::crashFolder() { return platform::dataHome() / "tavrin" / "crashes"; }

ClientServices::ClientServices()
    : watchman_(Watchman::shared()),
      reportClient_(platform::ReportClient::create(std::string(AnalyticsEndpoints::reportCollector),
                                                   std::string(AnalyticsKeys::reportClientKey),
                                                   platform::URLSession::shared(), logServiceLine)),
      usageClient_(platform::UsageClient::create(std::string(AnalyticsEndpoints::usageCollector),
                                                 platform::URLSession::shared(), logServiceLine)),
      analytics_(std::make_shared<AnalyticsConfigurator>(
          AnalyticsManager::shared(), reportClient_, usageClient_,
          std::string(AnalyticsKeys::usageAnalyticsKey),
          tessary::AnalyticsDataStorage::shared().deviceIdentifier())),
      updateStore_(std::make_shared<facetta::ApplicationPreferences>()),
      updateDriver_(facetta::UpdateDialogController::create(updateStore_)),
      updateDialog_(std::make_unique<facetta::UpdateDialogWidget>(updateDriver_)) {
    // Captures the two clients rather than `this`, so the callback doesn't depend on the lifetime
    // of this object.
    consent_ = ReportingConsent::create([reports = reportClient_, usage = usageClient_](bool allowed) {
        reports->setSendingAllowed(allowed);
        usage->setSendingAllowed(allowed);
    });

    platform::FeedUpdateFramework::Settings settings;
    settings.publicKey = updatePublicKey();
    settings.currentBuild = currentBuild();
    settings.updatesFolder = platform::cacheHome() / "tavrin" / "updates";
    settings.skippedVersion = [store = updateStore_] { return store->updateSkippedVersion(); };
    settings.skipVersion = [store = updateStore_](const std::string& version) {
        store->setUpdateSkippedVersion(version);
    };
    settings.install = [](const std::filesystem::path& package, const platform::AppcastItem&,
                          std::function<void(std::expected<void, platform::Error>)> done) {
        const platform::PackageInstaller installer(platform::PackageInstaller::systemSettings(
            releasePage(), [](const std::string& address, std::function<void(bool)> opened) {
                facetta::open(address, std::move(opened));
            }));
        installer.install(package, std::move(done));
    };
    settings.userDriver = updateDriver_;
    // An empty key is not fatal here: the updater is still made, with the empty key in its
    // settings.
    if (settings.publicKey.empty()) bedrune::Logger::log("[ClientServices] No update key: updates stay off");
    // The framework is made by a callback because it needs the delegate that the updater passes
    // in. The settings are captured by copy, so the callback doesn't rely on the constructor's
    // local record.
    updater_ = Updater::create(updateStore_, std::string(Constants::buildNumber), std::nullopt,
                               [settings](std::weak_ptr<platform::UpdateFrameworkDelegate> delegate) {
                                   return platform::FeedUpdateFramework::create(
                                       settings, platform::URLSession::shared(), std::move(delegate));
                               });
}

// Defined here because the unique pointers need complete types to delete. Members end in reverse
// order of declaration, so the updater goes before the dialog, and the consent before the clients.
ClientServices::~ClientServices() = default;

}  // namespace tavrin
