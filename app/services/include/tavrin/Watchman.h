#pragma once

#include <memory>
#include <vector>

#include "parlon/ExceptionHandling.h"
#include "platform/reports/CrashDelegate.h"
#include "tavrin/FootprintStorage.h"
#include "tessary/ErrorsTracking.h"

namespace tavrin {

// Turns the engine's unexpected errors and breadcrumbs into trace footprints, and hands the
// footprints file to the crash reports as the attachment "Footsteps".
class Watchman final : public parlon::ExceptionHandling,
                       public tessary::ErrorsTracking,
                       public platform::CrashDelegate {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr const char* kAttachmentName = "Footsteps";

    // The process's one instance, made on first use; its footprints live in the
    // application-data folder, or in memory only when that folder is unknown.
    static std::shared_ptr<Watchman> shared();
    static std::shared_ptr<Watchman> create(std::shared_ptr<FootprintStorage> footprintStorage);

    Watchman(Private, std::shared_ptr<FootprintStorage> footprintStorage);

    const std::shared_ptr<FootprintStorage>& footprintStorage() const { return footprintStorage_; }

    // parlon::ExceptionHandling
    void handle(const platform::Error& error, const UserInfo& userInfo) override;
    void handle(const platform::Error& error) override;

    // tessary::ErrorsTracking
    void record(const platform::Error& error, const std::optional<Data>& data) override;
    void addInfo(const std::string& text, tessary::EventCategory category,
                 const std::optional<Data>& data) override;

    // platform::CrashDelegate
    std::vector<platform::CrashAttachment> attachmentsForCrashReport() override;

private:
    const std::shared_ptr<FootprintStorage> footprintStorage_;
};

}  // namespace tavrin
