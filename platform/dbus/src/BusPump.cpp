#include "BusPump.h"

#include <poll.h>

#include <asio/post.hpp>
#include <cerrno>
#include <chrono>
#include <utility>

#include "BusError.h"
#include "MessageDecoding.h"
#include "platform/dispatch/IoThread.h"

namespace platform::detail {

namespace {

// Every bus connection's descriptor is watched on this one thread, made on first use.
asio::io_context& dbusIoContext() {
    static IoThread& thread = IoThread::start();
    return thread.context();
}

}  // namespace

std::shared_ptr<BusPump> BusPump::start(sd_bus* bus) {
    auto pump = std::make_shared<BusPump>(Private{}, bus);
    asio::post(dbusIoContext(), [pump] { pump->arm(); });
    return pump;
}

BusPump::BusPump(Private, sd_bus* bus)
    : bus_(bus), descriptor_(dbusIoContext(), sd_bus_get_fd(bus)), timer_(dbusIoContext()) {}

BusPump::~BusPump() {
    descriptor_.release();
    closeLocked();
}

std::expected<void, Error> BusPump::call(const std::function<int(sd_bus*, sd_bus_error*)>& body) {
    int result = 0;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::expected<void, Error> outcome;
    {
        std::lock_guard lock(mutex_);
        if (bus_ == nullptr) return std::unexpected(busError(-ENOTCONN));
        result = body(bus_, &error);
        if (result < 0) outcome = std::unexpected(busError(result, &error));
        sd_bus_error_free(&error);
    }
    // A blocking call reads on its own and may leave other messages queued without the
    // descriptor becoming readable again.
    asio::post(dbusIoContext(), [pump = shared_from_this()] { pump->wake(); });
    return outcome;
}

std::expected<std::uint64_t, Error> BusPump::addMatch(const DBusSignalRule& rule, Handler handler,
                                                      std::shared_ptr<std::atomic<bool>> active) {
    auto match = std::make_shared<Match>(Match{this, 0, std::move(handler), std::move(active)});
    auto orNull = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
    std::expected<void, Error> added = call([&](sd_bus* bus, sd_bus_error*) {
        match->id = nextMatchId_++;
        const int result = sd_bus_match_signal(bus, &match->slot, orNull(rule.sender), orNull(rule.path),
                                               orNull(rule.interface), orNull(rule.member), &BusPump::onSignal,
                                               match.get());
        if (result >= 0) matches_.emplace(match->id, match);
        return result;
    });
    if (!added) return std::unexpected(added.error());
    return match->id;
}

void BusPump::removeMatch(std::uint64_t id) {
    asio::post(dbusIoContext(), [pump = shared_from_this(), id] {
        std::lock_guard lock(pump->mutex_);
        auto found = pump->matches_.find(id);
        if (found == pump->matches_.end()) return;
        sd_bus_slot_unref(found->second->slot);
        pump->matches_.erase(found);
    });
}

void BusPump::close() {
    asio::post(dbusIoContext(), [pump = shared_from_this()] {
        ++pump->round_;
        pump->timer_.cancel();
        pump->descriptor_.release();
        std::lock_guard lock(pump->mutex_);
        pump->closeLocked();
    });
}

void BusPump::closeLocked() {
    // The descriptor is the bus's own and must be out of Asio's hands before sd-bus closes it:
    // otherwise a later release would touch whatever reuses the number.
    if (bus_ == nullptr) return;
    for (auto& [id, match] : matches_) sd_bus_slot_unref(match->slot);
    matches_.clear();
    deliveries_.clear();
    bus_ = sd_bus_flush_close_unref(bus_);
}

int BusPump::onSignal(sd_bus_message* message, void* userdata, sd_bus_error*) {
    // Called from sd_bus_process, with the pump's mutex held.
    auto* match = static_cast<Match*>(userdata);
    BusPump& pump = *match->pump;
    auto found = pump.matches_.find(match->id);
    if (found == pump.matches_.end()) return 0;
    // A signal we cannot read (nested too deep, a type no reader expects) reaches no handler.
    if (auto signal = decodeSignal(message)) pump.deliveries_.push_back(Delivery{found->second, std::move(*signal)});
    return 0;  // let other matches see the message too
}

void BusPump::arm() {
    int events = 0;
    std::uint64_t deadline = UINT64_MAX;
    {
        std::lock_guard lock(mutex_);
        if (bus_ == nullptr) return;
        events = sd_bus_get_events(bus_);
        if (events < 0 || sd_bus_get_timeout(bus_, &deadline) < 0) {
            descriptor_.release();
            closeLocked();
            return;
        }
    }
    const auto round = ++round_;
    auto ready = [pump = shared_from_this(), round](const asio::error_code& error) {
        if (error == asio::error::operation_aborted || round != pump->round_) return;
        pump->wake();
    };
    if ((events & POLLIN) != 0) descriptor_.async_wait(asio::posix::descriptor_base::wait_read, ready);
    if ((events & POLLOUT) != 0) descriptor_.async_wait(asio::posix::descriptor_base::wait_write, ready);
    if (deadline != UINT64_MAX) {
        // sd-bus gives the deadline on CLOCK_MONOTONIC, the steady clock's own.
        timer_.expires_at(std::chrono::steady_clock::time_point(std::chrono::microseconds(deadline)));
        timer_.async_wait(ready);
    }
}

void BusPump::wake() {
    ++round_;
    asio::error_code ignored;
    timer_.cancel();
    descriptor_.cancel(ignored);
    std::vector<Delivery> deliveries;
    {
        std::lock_guard lock(mutex_);
        if (bus_ == nullptr) return;
        int result = 0;
        do {
            result = sd_bus_process(bus_, nullptr);
        } while (result > 0);
        deliveries.swap(deliveries_);
        // A broken connection stays closed: calls fail from now on.
        if (result < 0) {
            descriptor_.release();
            closeLocked();
        }
    }
    for (const auto& delivery : deliveries) {
        if (delivery.match->active->load()) delivery.match->handler(delivery.signal);
    }
    arm();
}

}  // namespace platform::detail
