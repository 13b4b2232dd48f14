/*
 * Adapts a GorvathProvider to the locations provider interface. Fetches and reloads pass straight
 * through with their results and completions, while the provider's observer notice is turned into
 * a call of the one change handler set here.
 */
#include "placora/GorvathLocationsProvider.h"

#include <utility>

namespace placora {

GorvathLocationsProvider::GorvathLocationsProvider(std::shared_ptr<gorvath::GorvathProvider> provider)
    : provider_(std::move(provider)) {}

std::expected<std::shared_ptr<const parlon::LocationResponse>, platform::Error>
GorvathLocationsProvider::fetchLocationsCategories() {
    return provider_->fetchLocationsCategories();
}

std::expected<std::vector<parlon::LocationAddress>, platform::Error> GorvathLocationsProvider::fetchLocationsAddresses() {
    return provider_->fetchLocationsAddresses();
}

void GorvathLocationsProvider::reloadConfigs(ReloadCompletion completion) {
    provider_->reloadConfigs(std::move(completion));
}

void GorvathLocationsProvider::reloadLocationsCategories(ReloadCompletion completion) {
    provider_->reloadLocationsCategories(std::move(completion));
}

void GorvathLocationsProvider::reloadLocationsAddress(ReloadCompletion completion) {
    provider_->reloadLocationsAddress(std::move(completion));
}

void GorvathLocationsProvider::setChangeHandler(ChangeHandler handler) {
    // The handler is stored before the registration, so a notice that follows at once finds it.
    // Later calls replace the handler without registering again. shared_from_this needs this
    // adapter to be owned by a shared_ptr already.
    changeHandler_.set(std::move(handler));
    // The provider holds its observers weakly: the registration ends with this adapter.
    std::call_once(registered_, [this] { provider_->addObserver(shared_from_this()); });
}

void GorvathLocationsProvider::gorvathProviderDidUpdateData(gorvath::GorvathProvider&) {
    // With no handler set the notice is dropped.
    if (const auto handler = changeHandler_.get()) handler();
}

}  // namespace placora
