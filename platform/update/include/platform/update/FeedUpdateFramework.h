#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/update/Appcast.h"
#include "platform/update/UpdateFramework.h"
#include "platform/update/UpdateUserDriver.h"

namespace platform {

class URLSession;

// The update framework over a signed RSS feed read over HTTPS: the feed counts only under the
// deployment's Ed25519 key, only a strictly newer release that the user has not skipped is
// offered, and a package is handed on only once its length and signature check out. Results
// reach the delegate on the main queue.
class FeedUpdateFramework final : public UpdateFramework,
                                  public std::enable_shared_from_this<FeedUpdateFramework> {
    struct Private {
        explicit Private() = default;
    };

public:
    struct Settings {
        std::vector<std::uint8_t> publicKey;  // 32 raw bytes
        std::int64_t currentBuild = 0;
        // Downloads go into fresh private folders here ($XDG_CACHE_HOME/tavrin/updates).
        std::filesystem::path updatesFolder;
        std::function<std::string()> skippedVersion;
        // Installs a verified package (or opens the release page): PackageInstaller::install.
        // Called on the main queue; `done` must come on the main queue too, once.
        std::function<void(const std::filesystem::path& package, const AppcastItem& item,
                           std::function<void(std::expected<void, Error>)> done)>
            install;
        // Remembers the version the user chose to skip (the store `skippedVersion` reads).
        std::function<void(const std::string& version)> skipVersion;
        // Offers a found update and reports the user's check; without one, a found update is
        // installed at once.
        std::weak_ptr<UpdateUserDriver> userDriver;
    };

    static std::shared_ptr<FeedUpdateFramework> create(Settings settings, std::shared_ptr<URLSession> session,
                                                       std::weak_ptr<UpdateFrameworkDelegate> delegate);

    FeedUpdateFramework(Private, Settings settings, std::shared_ptr<URLSession> session,
                        std::weak_ptr<UpdateFrameworkDelegate> delegate);

    void setFeedURL(std::optional<std::string> feedURL) override;
    void checkForUpdateInformation() override;
    void checkForUpdatesInBackground() override;
    void checkForUpdates() override;

private:
    enum class CheckKind { information, background, user };

    void check(CheckKind kind);
    void fetch(const std::string& url, std::function<void(std::optional<std::vector<std::uint8_t>>)> done);
    void found(std::vector<std::uint8_t> feed, std::string signature, CheckKind kind);
    void offer(const AppcastItem& item);
    void chosen(const AppcastItem& item, UpdateChoice choice);
    void finish();
    void download(const AppcastItem& item);
    void downloaded(const AppcastItem& item, const std::vector<std::uint8_t>& package);
    void abort(std::string description);

    const Settings settings_;
    const std::shared_ptr<URLSession> session_;
    const std::weak_ptr<UpdateFrameworkDelegate> delegate_;
    // Confined to the main queue.
    std::optional<std::string> feedURL_;
    CheckKind running_ = CheckKind::information;
    // The running download's own session, and which download it is.
    std::shared_ptr<URLSession> downloadSession_;
    std::uint64_t downloadGeneration_ = 0;
};

}  // namespace platform
