/*
 * Passes Wi-Fi changes from the platform client on to one listener, and answers from the client's
 * state which interface there is and which network is joined. The state is asked for again on
 * every query, so the listener gets no details with a change and reads them itself.
 */
#include "skyvet/Skyvet.h"

#include <utility>

namespace skyvet {

std::shared_ptr<Skyvet> Skyvet::create() { return create(platform::WifiClient::create()); }

std::shared_ptr<Skyvet> Skyvet::create(std::shared_ptr<platform::WifiClient> client) {
    return std::make_shared<Skyvet>(Private(), std::move(client));
}

Skyvet::Skyvet(Private, std::shared_ptr<platform::WifiClient> client) : client_(std::move(client)) {}

void Skyvet::setListener(std::weak_ptr<SkyvetListener> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void Skyvet::startMonitoring(platform::WifiClient::EventType eventType) {
    auto started = client_->startMonitoring(eventType, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->ssidDidChange();
    });
    // A failed start is logged and not returned, so the caller cannot tell that no changes will
    // come.
    if (!started) log(started.error().description());
}

void Skyvet::stopMonitoring() { client_->stopMonitoring(); }

void Skyvet::ssidDidChange() {
    log("SSID Changed");
    std::shared_ptr<SkyvetListener> listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_.lock();
    }
    if (listener) listener->connectionDidChange();
}

std::optional<WiFiInterface> Skyvet::interface() const {
    const auto state = client_->state();
    if (!state) return std::nullopt;
    WiFiInterface found;
    if (!state->interfaceName.empty()) found.name = state->interfaceName;
    found.isActive = state->isActive;
    return found;
}

std::expected<std::shared_ptr<WLANRecord>, WLANError> Skyvet::currentRecord() {
    const auto state = client_->state();
    if (!state) return std::unexpected(WLANError::noInterface);
    // Fails with emptyIdentifier when the interface exists but the state holds neither a bssid nor
    // an ssid.
    return WLANRecord::create(state->bssid, state->ssid, state->security != platform::WifiSecurity::none);
}

}  // namespace skyvet
