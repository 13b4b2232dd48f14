#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facetta/UpdateChecking.h"
#include "platform/update/UpdateFramework.h"

namespace facetta {
class ApplicationPreferences;
}

namespace tavrin {

class Updater;

class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual void updaterDidChangeUpdateAvailability(Updater& updater, bool available) = 0;
};

// Keeps the program up to date through the update framework: points it at the feed, probes
// silently for a newer version, runs the user's check, and when a feed cannot be read moves on
// to the next feed address after 3 seconds. Lives on the main queue: every call and callback
// comes from there.
class Updater final : public facetta::UpdateChecking,
                      public platform::UpdateFrameworkDelegate,
                      public std::enable_shared_from_this<Updater> {
    struct Private {
        explicit Private() = default;
    };

public:
    enum class LoopType { autoupdate, userInitiated, checkInformation };
    using FrameworkFactory = std::function<std::shared_ptr<platform::UpdateFramework>(
        std::weak_ptr<platform::UpdateFrameworkDelegate>)>;

    static constexpr std::string_view kFeedName = "appcast.xml";
    static constexpr std::chrono::seconds kRetryDelay{3};

    // `bundledLink`: the feed's base address the build carries, used until the backend gives its
    // own. The framework is made on first use.
    static std::shared_ptr<Updater> create(
        std::shared_ptr<facetta::ApplicationPreferences> updaterConfiguration, std::string buildNumber,
        std::optional<std::string> bundledLink, FrameworkFactory makeFramework);

    Updater(Private, std::shared_ptr<facetta::ApplicationPreferences> updaterConfiguration,
            std::string buildNumber, std::optional<std::string> bundledLink, FrameworkFactory makeFramework);

    void setDelegate(std::weak_ptr<UpdaterDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::vector<std::string>& updateLinks() const { return updateLinks_; }
    // Applies the links: back to the first, and a silent check unless a retry is pending.
    void setUpdateLinks(std::vector<std::string> links);
    int currentLink() const { return currentLink_; }
    LoopType loopType() const { return loopType_; }
    bool loopEnabled() const { return loopEnabled_; }

    bool isUpdateAvailable() const override { return isUpdateAvailable_; }
    void setIsUpdateAvailable(bool available);
    void checkForUpdates() override;
    void checkUpdateInformation();

    void updaterWillInstallUpdate() override;
    void updaterDidNotFindUpdate() override;
    void updaterDidFindValidUpdate() override;
    void updaterDidAbort(const platform::Error& error) override;
    void updateDriverDidFinish() override;

private:
    platform::UpdateFramework& framework();
    std::optional<std::string> feedAt(std::size_t index) const;
    void retry();

    std::weak_ptr<UpdaterDelegate> delegate_;
    const std::shared_ptr<facetta::ApplicationPreferences> updaterConfiguration_;
    int currentLink_ = 0;
    std::vector<std::string> updateLinks_;
    const FrameworkFactory makeFramework_;
    std::shared_ptr<platform::UpdateFramework> updaterController_;
    bool loopEnabled_ = false;
    LoopType loopType_ = LoopType::autoupdate;
    std::string lastSkippedVersion_;
    const std::string buildNumber_;
    bool isUpdateAvailable_ = false;
};

}  // namespace tavrin
