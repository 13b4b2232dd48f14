#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"
#include "gorvath/VPNServer.h"
#include "partola/VPNBackend.h"
#include "partola/VPNPreferences.h"
#include "partola/VPNServerInfo.h"
#include "tessary/ObserviationHandler.h"
#include "tessary/VPNStatus.h"
#include "tessary/VPNStatusObservee.h"
#include "tessary/VPNStatusObserver.h"

namespace conduxa {

// The back-end's fields of a server record; the region, its names, type and protocol stay behind.
partola::VPNServerInfo serverInfo(const gorvath::VPNServer& server);

// Holds the back-end in use, starts it, and relays its status to the module's observers; turns
// reaching `connected` and a failure report into engine events and breadcrumbs.
class VPNRunner : public bedrune::Loggable<VPNRunner>,
                  public tessary::VPNStatusObserver,
                  public tessary::VPNStatusObservee,
                  public std::enable_shared_from_this<VPNRunner> {
public:
    static constexpr std::string_view kTypeName = "VPNRunner";

    static std::shared_ptr<VPNRunner> create();
    ~VPNRunner() override;

    void addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override;
    void removeObserver(const tessary::VPNStatusObserver* observer) override;

    tessary::VPNStatus status() const;
    // Observers are told only when the status changes, with the attempt it belongs to.
    void setStatus(tessary::VPNStatus status);

    std::shared_ptr<partola::VPNBackend> manager() const;
    // Holds the back-end weakly and relays its reports from now on, without a run, as reports of
    // the attempt under way.
    void attach(const std::shared_ptr<partola::VPNBackend>& backend);

    // Leaves the previous back-end (no more reports, no failure handler) and reports connecting as
    // a new connection attempt: every report from then on belongs to it.
    void prepare();
    // What the back-end's start gave.
    bool run(const std::shared_ptr<partola::VPNBackend>& manager, const gorvath::VPNServer& server,
             const partola::VPNPreferences& preferences, const std::string& locationName);

    // A report of the back-end in use, for the attempt under way.
    void vpnStatusDidChange(tessary::VPNStatus status) override;
    // A report heard for `attempt`: dropped once a later attempt began, so that a status of a
    // back-end left behind (a notice already under way, or the same back-end started again) is
    // never told under the later attempt's number.
    void vpnAttemptStatusDidChange(tessary::VPNStatus status, std::uint64_t attempt) override;

    struct Private {
        explicit Private() = default;
    };
    explicit VPNRunner(Private) {}

private:
    class AttemptListener;

    void leaveBackend();
    // Observes the back-end through a listener of the attempt under way.
    void listenTo(const std::shared_ptr<partola::VPNBackend>& backend);
    void heard(tessary::VPNStatus status, std::optional<std::uint64_t> attempt);
    // False when the report belongs to an attempt other than the one under way.
    bool report(tessary::VPNStatus status, bool newAttempt,
                std::optional<std::uint64_t> heardFor = std::nullopt);

    tessary::ObserviationHandler<tessary::VPNStatusObserver> observiationHandler_;
    // Held from a change to its notices being posted, so that notices leave in the order of the
    // changes; recursive, since an observer without a queue is told on the changing thread.
    std::recursive_mutex notifyOrder_;
    mutable std::mutex mutex_;
    std::weak_ptr<partola::VPNBackend> manager_;
    // Held here only: the back-end holds it weakly, so it goes when the runner leaves the back-end.
    std::shared_ptr<tessary::VPNStatusObserver> listener_;
    tessary::VPNStatus status_ = tessary::VPNStatus::disconnected;
    std::uint64_t attempt_ = 0;
    std::string locationName_;
};

}  // namespace conduxa
