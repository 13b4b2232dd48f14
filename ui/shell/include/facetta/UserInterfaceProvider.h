#pragma once

#include <memory>

namespace facetta {

class AccountDetailsViewController;
class AdvancedPreferencesViewController;
class GeneralPreferencesViewController;
class LocationsViewController;
class PrivacyPreferencesViewController;
class RootWindowController;
class UIAnalitycsManagement;

// Where the program gets the interface's controllers: each read makes a new one from its
// storyboard, with the analytics sink set on those that send events. Main thread only.
class UserInterfaceProvider {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<UserInterfaceProvider> create(std::shared_ptr<UIAnalitycsManagement> analyzer);
    UserInterfaceProvider(Private, std::shared_ptr<UIAnalitycsManagement> analyzer);

    const std::shared_ptr<UIAnalitycsManagement>& analyzer() const { return analyzer_; }

    std::shared_ptr<RootWindowController> rootWindowController() const;
    std::shared_ptr<AccountDetailsViewController> accountDetailsController() const;
    std::shared_ptr<LocationsViewController> locationsViewController() const;
    std::shared_ptr<PrivacyPreferencesViewController> privacyPreferencesViewController() const;
    std::shared_ptr<GeneralPreferencesViewController> generalPeferencesViewController() const;
    std::shared_ptr<AdvancedPreferencesViewController> advancedPeferencesViewController() const;

private:
    const std::shared_ptr<UIAnalitycsManagement> analyzer_;
};

}  // namespace facetta
