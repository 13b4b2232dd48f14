/*
 * Calls registered handlers when the machine goes to sleep or wakes up. create() subscribes to a
 * source of power events, on() adds a handler to the list of its event, and handle() runs that
 * list in the order of registration.
 */
#include "tessary/Sandman.h"

#include <mutex>
#include <string>
#include <utility>

#include "platform/power/PowerLog.h"

namespace tessary {

std::shared_ptr<Sandman> Sandman::create() {
    static std::once_flag logInstalled;
    std::call_once(logInstalled, [] {
        platform::setPowerLog([](std::string_view line) { Sandman::log(std::string(line)); });
    });
    return create(platform::PowerEventSource::shared());
}

std::shared_ptr<Sandman> Sandman::create(std::shared_ptr<platform::PowerEventSource> source) {
    auto sandman = std::make_shared<Sandman>(Private());
    // The Sandman owns the subscription, so the callback holds it weakly; a strong pointer could
    // keep it alive through its own member.
    sandman->subscription_ = source->subscribe([weak = sandman->weak_from_this()](platform::PowerEvent event) {
        if (auto self = weak.lock()) self->handle(event);
    });
    return sandman;
}

std::shared_ptr<Sandman> Sandman::with(Handler sleepHandler, Handler wakeUpHandler) {
    auto sandman = create();
    sandman->on(Event::sleep, std::move(sleepHandler));
    sandman->on(Event::wake, std::move(wakeUpHandler));
    return sandman;
}

std::shared_ptr<Sandman> Sandman::with(Handler sleepHandler, Handler wakeUpHandler,
                                       std::shared_ptr<platform::PowerEventSource> source) {
    auto sandman = create(std::move(source));
    sandman->on(Event::sleep, std::move(sleepHandler));
    sandman->on(Event::wake, std::move(wakeUpHandler));
    return sandman;
}

Sandman::Sandman(Private) {}

void Sandman::on(Event event, Handler perform) {
    // An empty handler would throw when called, so it is not kept.
    if (!perform) return;
    // Shared, so that the copy of the list made in handle() copies pointers and not the handlers.
    auto handler = std::make_shared<const Handler>(std::move(perform));
    handlers(event).with([&](Handlers& list) { list.push_back(std::move(handler)); });
}

void Sandman::handle(platform::PowerEvent event) {
    // Works on a copy, so a handler may call on() while it runs; what it adds is first called at
    // the next event. An event other than sleep is treated as a wake-up.
    const Handlers list = handlers(event == platform::PowerEvent::sleep ? Event::sleep : Event::wake).get();
    for (const auto& handler : list) (*handler)();
}

}  // namespace tessary
