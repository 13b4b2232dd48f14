#pragma once

#include <filesystem>
#include <memory>

namespace facetta {
class ApplicationPreferences;
class UpdateDialogController;
class UpdateDialogWidget;
}  // namespace facetta
namespace platform {
class ReportClient;
class UsageClient;
}  // namespace platform

namespace tavrin {

class AnalyticsConfigurator;
class ReportingConsent;
class Updater;
class Watchman;

// The services of the run that talk to the world outside the tunnel, made from the deployment:
// the crash-report and usage clients at the deployment's collectors, sending only with the user's
// consent; the analytics sink fanning out to them; the updater, whose user-visible side is the
// update dialog. Made and dropped on the main thread.
class ClientServices {
public:
    ClientServices();
    ~ClientServices();
    ClientServices(const ClientServices&) = delete;
    ClientServices& operator=(const ClientServices&) = delete;

    // Where this run leaves a crash record, and earlier runs left theirs.
    static std::filesystem::path crashFolder();

    const std::shared_ptr<Watchman>& watchman() const { return watchman_; }
    const std::shared_ptr<platform::ReportClient>& reportClient() const { return reportClient_; }
    const std::shared_ptr<platform::UsageClient>& usageClient() const { return usageClient_; }
    const std::shared_ptr<AnalyticsConfigurator>& analytics() const { return analytics_; }
    const std::shared_ptr<Updater>& updater() const { return updater_; }
    facetta::UpdateDialogWidget& updateDialog() const { return *updateDialog_; }

private:
    std::shared_ptr<Watchman> watchman_;
    std::shared_ptr<platform::ReportClient> reportClient_;
    std::shared_ptr<platform::UsageClient> usageClient_;
    std::shared_ptr<AnalyticsConfigurator> analytics_;
    std::unique_ptr<ReportingConsent> consent_;
    std::shared_ptr<facetta::ApplicationPreferences> updateStore_;
    std::shared_ptr<facetta::UpdateDialogController> updateDriver_;
    std::unique_ptr<facetta::UpdateDialogWidget> updateDialog_;
    std::shared_ptr<Updater> updater_;
};

}  // namespace tavrin
