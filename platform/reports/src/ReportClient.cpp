#include "platform/reports/ReportClient.h"

#include <nlohmann/json.hpp>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/reports/CrashRecords.h"
#include "platform/urlsession/URL.h"
#include "platform/urlsession/URLRequest.h"
#include "platform/urlsession/URLSession.h"

namespace platform {

std::shared_ptr<ReportClient> ReportClient::create(std::string endpoint, std::string key,
                                                   std::shared_ptr<URLSession> session, Log log,
                                                   Redactor redactor) {
    return std::make_shared<ReportClient>(Private{}, std::move(endpoint), std::move(key), std::move(session),
                                          std::move(log), std::move(redactor));
}

ReportClient::ReportClient(Private, std::string endpoint, std::string key,
                           std::shared_ptr<URLSession> session, Log log, Redactor redactor)
    : endpoint_(std::move(endpoint)),
      key_(std::move(key)),
      session_(std::move(session)),
      log_(std::move(log)),
      redactor_(std::move(redactor)),
      queue_(DispatchQueue::serial("ReportClient")) {}

void ReportClient::setSendingAllowed(bool allowed) {
    std::weak_ptr<ReportClient> weak = weak_from_this();
    queue_->async([weak, allowed] {
        if (auto self = weak.lock()) self->allowed_ = allowed;
    });
}

void ReportClient::setCrashDelegate(std::weak_ptr<CrashDelegate> delegate) {
    std::weak_ptr<ReportClient> weak = weak_from_this();
    queue_->async([weak, delegate = std::move(delegate)] {
        if (auto self = weak.lock()) self->delegate_ = delegate;
    });
}

void ReportClient::startAnalytics() {
    std::weak_ptr<ReportClient> weak = weak_from_this();
    queue_->async([weak] {
        if (auto self = weak.lock()) self->analyticsStarted_ = true;
    });
}

void ReportClient::trackEvent(std::string name, std::optional<Properties> properties) {
    std::weak_ptr<ReportClient> weak = weak_from_this();
    queue_->async([weak, name = std::move(name), properties = std::move(properties)] {
        auto self = weak.lock();
        if (!self || !self->analyticsStarted_ || !self->maySend()) return;
        nlohmann::json event{{"name", self->redactor_.redact(name)}};
        if (properties) {
            nlohmann::json values = nlohmann::json::object();
            for (const auto& [key, value] : *properties) {
                values[self->redactor_.redact(key)] = self->redactor_.redact(value);
            }
            event["properties"] = std::move(values);
        }
        self->post("/events", event.dump(), nullptr);
    });
}

void ReportClient::sendPendingCrashReports(std::filesystem::path folder) {
    std::weak_ptr<ReportClient> weak = weak_from_this();
    queue_->async([weak, folder = std::move(folder)] {
        auto self = weak.lock();
        if (!self) return;
        // Pruning to the newest records happens whether or not they may leave.
        auto records = pendingCrashRecords(folder);
        if (records.empty() || !self->maySend()) return;
        // Asked once: the delegate hands its attachments over and starts afresh.
        std::vector<CrashAttachment> attachments;
        if (auto delegate = self->delegate_.lock()) attachments = delegate->attachmentsForCrashReport();
        for (std::size_t i = 0; i < records.size(); ++i) {
            nlohmann::json report{{"record", self->redactor_.redact(records[i].text)},
                                  {"attachments", nlohmann::json::array()}};
            if (i + 1 == records.size()) {
                for (const CrashAttachment& attachment : attachments) {
                    report["attachments"].push_back({{"fileName", attachment.fileName},
                                                     {"text", self->redactor_.redact(attachment.text)}});
                }
            }
            self->post("/crashes", report.dump(), [path = records[i].path](bool accepted) {
                std::error_code ignored;
                if (accepted) std::filesystem::remove(path, ignored);
            });
        }
    });
}

bool ReportClient::maySend() {
    const auto url = URL::parse(endpoint_);
    const bool usable = !key_.empty() && allowed_ && url && url->scheme() == "https";
    if (!usable && !refusalLogged_) {
        refusalLogged_ = true;
        if (log_)
            log_("[ReportClient] Reports stay on this machine: no ingestion key, no collector or no consent");
    }
    return usable;
}

void ReportClient::post(std::string_view path, std::string body, std::function<void(bool accepted)> done) {
    std::string base = endpoint_;
    while (base.ends_with('/')) base.pop_back();
    const auto url = URL::parse(base + std::string(path));
    if (!url) return;
    URLRequest request(*url);
    request.setHTTPMethod("POST");
    request.setValue("application/json", "Content-Type");
    request.setValue(key_, std::string(kKeyField));
    auto task = session_->uploadTask(
        request, std::vector<std::uint8_t>(body.begin(), body.end()),
        [done = std::move(done)](std::optional<std::vector<std::uint8_t>>,
                                 std::optional<HTTPURLResponse> response, std::optional<Error> error) {
            if (done) done(!error && response && response->statusCode() / 100 == 2);
        });
    task->resume();
}

}  // namespace platform
