#pragma once

#include <memory>

namespace placora {
class Placora;
}
namespace settora {
class Settora;
}
namespace skyvet {
class WLANStorage;
}

namespace facetta {

class LocationsViewModel;
class PreferencesViewModel;
class UIAnalitycsManagement;

// Makes a new view model for every client from the signed-in user's modules, which it only
// references: the program's engine owns them and drops them on sign-out. Main thread only.
class ViewModelProvider {
public:
    static std::shared_ptr<ViewModelProvider> create();

    void setup(std::weak_ptr<skyvet::WLANStorage> wlanStorage, std::weak_ptr<placora::Placora> placora,
               std::weak_ptr<settora::Settora> settora,
               std::weak_ptr<UIAnalitycsManagement> analitycsManager);

    // Not started: its client calls setup() on it.
    std::shared_ptr<LocationsViewModel> provideLocationsViewModel();
    // With a locations view model of its own. Both cope with modules that are gone.
    std::shared_ptr<PreferencesViewModel> providePreferencesViewModel();

private:
    void noteMissingModules();

    std::weak_ptr<skyvet::WLANStorage> wlanStorage_;
    std::weak_ptr<placora::Placora> placora_;
    std::weak_ptr<settora::Settora> settora_;
    std::weak_ptr<UIAnalitycsManagement> analitycsManager_;
    bool loggedMissingModules_ = false;
};

}  // namespace facetta
