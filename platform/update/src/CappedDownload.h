#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/urlsession/URLSessionDelegate.h"

namespace platform {

// Collects one download's body and cancels the transfer as soon as it grows past `limit`, so a
// server that sends more than the feed announced never fills the memory or the disk. Callbacks
// run in order on the session's delegate queue.
class CappedDownload final : public URLSessionDelegate {
public:
    enum class Outcome { complete, tooLarge, failed };
    using Done = std::function<void(Outcome, std::vector<std::uint8_t>)>;

    // Challenges go to `trust`, the delegate of the session the download would otherwise use.
    CappedDownload(std::uint64_t limit, std::shared_ptr<URLSessionDelegate> trust, Done done);

    void didReceiveChallenge(const SessionPtr& session, const URLAuthenticationChallenge& challenge,
                             std::function<void(URLSessionAuthChallengeDisposition)> completion) override;
    void didReceiveResponse(const SessionPtr& session, const TaskPtr& dataTask,
                            const HTTPURLResponse& response,
                            std::function<void(URLSessionResponseDisposition)> completion) override;
    void didReceiveData(const SessionPtr& session, const TaskPtr& dataTask, const Bytes& data) override;
    void didCompleteWithError(const SessionPtr& session, const TaskPtr& task,
                              const std::optional<Error>& error) override;

private:
    const std::uint64_t limit_;
    const std::shared_ptr<URLSessionDelegate> trust_;
    Done done_;
    // Confined to the delegate queue.
    Bytes body_;
    std::optional<Outcome> stopped_;
};

}  // namespace platform
