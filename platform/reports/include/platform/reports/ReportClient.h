#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/reports/CrashDelegate.h"
#include "platform/reports/Redactor.h"

namespace platform {

class DispatchQueue;
class URLSession;

// The crash-and-usage report client: crash records of earlier runs and tracked events go to the
// collector as JSON POSTed over HTTPS, carrying the ingestion key in "X-Ingestion-Key". Nothing
// leaves without a key, an https collector and the user's consent: crash records then stay on
// disk (the newest ten), events are dropped, and the first refusal is logged. Every text is
// redacted before it is sent. Safe to call from any thread; the work runs in call order.
class ReportClient : public std::enable_shared_from_this<ReportClient> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Properties = std::map<std::string, std::string>;
    using Log = std::function<void(std::string_view line)>;

    static constexpr std::string_view kKeyField = "X-Ingestion-Key";

    // The collector takes crash reports at <endpoint>/crashes and events at <endpoint>/events.
    static std::shared_ptr<ReportClient> create(std::string endpoint, std::string key,
                                                std::shared_ptr<URLSession> session, Log log,
                                                Redactor redactor = Redactor());

    ReportClient(Private, std::string endpoint, std::string key, std::shared_ptr<URLSession> session, Log log,
                 Redactor redactor);

    void setSendingAllowed(bool allowed);
    void setCrashDelegate(std::weak_ptr<CrashDelegate> delegate);

    // Event tracking stays off until started.
    void startAnalytics();
    void trackEvent(std::string name, std::optional<Properties> properties);

    // Sends every crash record that earlier runs left in `folder`, the newest with the delegate's
    // attachments (they tell of the last run), and deletes each one the collector accepted.
    void sendPendingCrashReports(std::filesystem::path folder);

private:
    bool maySend();
    void post(std::string_view path, std::string body, std::function<void(bool accepted)> done);

    const std::string endpoint_;
    const std::string key_;
    const std::shared_ptr<URLSession> session_;
    const Log log_;
    const Redactor redactor_;
    const std::shared_ptr<DispatchQueue> queue_;
    // Confined to queue_.
    bool allowed_ = false;
    bool analyticsStarted_ = false;
    bool refusalLogged_ = false;
    std::weak_ptr<CrashDelegate> delegate_;
};

}  // namespace platform
