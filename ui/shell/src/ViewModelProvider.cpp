/*
 * Makes view models for the locations and preferences screens from modules handed in by setup().
 * It holds those modules weakly, so it never keeps them alive, and passes the weak pointers on as
 * they are. setup() should come first: before it, view models are still made, but with empty
 * pointers.
 */
#include "facetta/ViewModelProvider.h"

#include "bedrune/Loggable.h"
#include "facetta/LocationsViewModel.h"
#include "platform/dispatch/MainLoop.h"
#include "facetta/PreferencesViewModel.h"

namespace facetta {
namespace {

struct ProviderLog : bedrune::Loggable<ProviderLog> {
    static constexpr std::string_view kTypeName = "ViewModelProvider";
};

}  // namespace

std::shared_ptr<ViewModelProvider> ViewModelProvider::create() {
    return std::make_shared<ViewModelProvider>();
}

void ViewModelProvider::setup(std::weak_ptr<skyvet::WLANStorage> wlanStorage,
                              std::weak_ptr<placora::Placora> placora,
                              std::weak_ptr<settora::Settora> settora,
                              std::weak_ptr<UIAnalitycsManagement> analitycsManager) {
    platform::requireMainThread("ViewModelProvider.setup");
    wlanStorage_ = std::move(wlanStorage);
    placora_ = std::move(placora);
    settora_ = std::move(settora);
    analitycsManager_ = std::move(analitycsManager);
}

void ViewModelProvider::noteMissingModules() {
    // A weak pointer that was never set also counts as expired, so a call before setup() is noted
    // too. One missing module of the two is enough.
    if (loggedMissingModules_ || (!placora_.expired() && !settora_.expired())) return;
    // Not reset by setup(), so the line is logged at most once per provider.
    loggedMissingModules_ = true;
    ProviderLog::log("A view model was made without the user's modules");
}

std::shared_ptr<LocationsViewModel> ViewModelProvider::provideLocationsViewModel() {
    platform::requireMainThread("ViewModelProvider.provideLocationsViewModel");
    noteMissingModules();
    return LocationsViewModel::create(placora_, settora_, analitycsManager_);
}

std::shared_ptr<PreferencesViewModel> ViewModelProvider::providePreferencesViewModel() {
    platform::requireMainThread("ViewModelProvider.providePreferencesViewModel");
    noteMissingModules();
    // The preferences model gets a locations model of its own, made directly here because the
    // thread and module checks have already run.
    return PreferencesViewModel::create(settora_,
                                        LocationsViewModel::create(placora_, settora_, analitycsManager_),
                                        wlanStorage_, analitycsManager_);
}

}  // namespace facetta
