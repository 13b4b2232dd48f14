#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "platform/base/Guarded.h"
#include "platform/power/PowerEventSource.h"

namespace tessary {

// Runs closures at the system's sleep and wake, for as long as it lives. The closures run on the
// sleep/wake source's thread, one event at a time; none starts after the Sandman is gone.
//
// With logind, the sleep closures run before the machine sleeps: logind waits for them (up to
// its own limit) while any Sandman of the process lives. Without logind, a sleep is noticed only
// from the clocks after the wake, so the sleep closures run then, right before the wake ones.
//
// Two shapes reach the same object: create() and then on(event, closure) for each closure, or
// with(sleepHandler, wakeUpHandler), which makes one and registers both.
class Sandman : public bedrune::Loggable<Sandman>, public std::enable_shared_from_this<Sandman> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "Sandman";

    enum class Event { sleep, wake };
    using Handler = std::function<void()>;

    // Listens to the process's sleep/wake source, whose findings go to the log.
    static std::shared_ptr<Sandman> create();
    static std::shared_ptr<Sandman> create(std::shared_ptr<platform::PowerEventSource> source);

    static std::shared_ptr<Sandman> with(Handler sleepHandler, Handler wakeUpHandler);
    static std::shared_ptr<Sandman> with(Handler sleepHandler, Handler wakeUpHandler,
                                         std::shared_ptr<platform::PowerEventSource> source);

    explicit Sandman(Private);

    // Adds a closure for every later event of that kind; earlier ones stay.
    void on(Event event, Handler perform);

private:
    void handle(platform::PowerEvent event);

    using Handlers = std::vector<std::shared_ptr<const Handler>>;
    platform::Guarded<Handlers>& handlers(Event event) { return event == Event::sleep ? sleepHandlers_ : wakeHandlers_; }

    platform::Guarded<Handlers> sleepHandlers_;
    platform::Guarded<Handlers> wakeHandlers_;
    platform::PowerSubscription subscription_;
};

}  // namespace tessary
