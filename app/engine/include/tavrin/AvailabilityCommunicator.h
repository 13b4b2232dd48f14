#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "acctora/SessionService.h"
#include "bedrune/Loggable.h"
#include "bedrune/Observable.h"
#include "parlon/EventsObserver.h"
#include "tavrin/AvailabilityCommunicatorObserver.h"

namespace acctora {
class UserService;
}

namespace tavrin {

// Relays what the backend says about the session: account events reload the cached user, an
// invalid session drops it, and every session change goes to the process's Environment and to the
// observers. It holds its sources weakly and is registered with at most one of each.
class AvailabilityCommunicator : public bedrune::Loggable<AvailabilityCommunicator>,
                                 public bedrune::Observable<AvailabilityCommunicatorObserver>,
                                 public parlon::EventsObserver,
                                 public acctora::SessionServiceObserver,
                                 public std::enable_shared_from_this<AvailabilityCommunicator> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "AvailabilityCommunicator";
    using EventsSource = bedrune::Observable<parlon::EventsObserver>;
    using SessionSource = bedrune::Observable<acctora::SessionServiceObserver>;

    static std::shared_ptr<AvailabilityCommunicator> create();
    explicit AvailabilityCommunicator(Private) {}

    // Setting one leaves the previous source and registers with the new one.
    void setEventsMonitor(const std::shared_ptr<EventsSource>& monitor);
    void setSessionService(const std::shared_ptr<SessionSource>& service);
    void setUserService(const std::shared_ptr<acctora::UserService>& service);
    std::shared_ptr<EventsSource> eventsMonitor() const;
    std::shared_ptr<SessionSource> sessionService() const;
    std::shared_ptr<acctora::UserService> userService() const;

    void eventsMonitor(parlon::EventsMonitoring& monitor, const std::vector<parlon::Event>& events) override;
    void sessionService(acctora::SessionService& service,
                        acctora::SessionServiceState didChangeState) override;

private:
    mutable std::mutex mutex_;
    std::weak_ptr<EventsSource> eventsMonitor_;
    std::weak_ptr<SessionSource> sessionService_;
    std::weak_ptr<acctora::UserService> userService_;
};

}  // namespace tavrin
