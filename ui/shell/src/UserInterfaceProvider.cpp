/*
 * Hands out the window and page controllers of the interface, each named by its type and the
 * storyboard it comes from. The provider owns a share of one analytics object and passes it to the
 * locations, privacy and general pages before returning them. The other controllers are returned
 * just as provide gives them.
 */
#include "facetta/UserInterfaceProvider.h"

#include <utility>

#include "facetta/AccountDetailsViewController.h"
#include "facetta/AdvancedPreferencesViewController.h"
#include "facetta/GeneralPreferencesViewController.h"
#include "facetta/LocationsViewController.h"
#include "facetta/PrivacyPreferencesViewController.h"
#include "facetta/RootWindowController.h"
#include "facetta/Storyboard.h"

namespace facetta {

std::shared_ptr<UserInterfaceProvider> UserInterfaceProvider::create(
    std::shared_ptr<UIAnalitycsManagement> analyzer) {
    return std::make_shared<UserInterfaceProvider>(Private{}, std::move(analyzer));
}

// The analyzer is kept as a shared pointer, so it lives at least as long as the provider.
UserInterfaceProvider::UserInterfaceProvider(Private, std::shared_ptr<UIAnalitycsManagement> analyzer)
    : analyzer_(std::move(analyzer)) {}

std::shared_ptr<RootWindowController> UserInterfaceProvider::rootWindowController() const {
    return provide<RootWindowController>(Storyboard::root);
}

std::shared_ptr<AccountDetailsViewController> UserInterfaceProvider::accountDetailsController() const {
    return provide<AccountDetailsViewController>(Storyboard::accountDetails);
}

std::shared_ptr<LocationsViewController> UserInterfaceProvider::locationsViewController() const {
    auto controller = provide<LocationsViewController>(Storyboard::locations);
    // Set before the controller leaves here, so callers need not know about analytics.
    controller->setAnalitycsManager(analyzer_);
    return controller;
}

std::shared_ptr<PrivacyPreferencesViewController> UserInterfaceProvider::privacyPreferencesViewController()
    const {
    // The three preference pages name the same storyboard; the template type tells them apart.
    auto controller = provide<PrivacyPreferencesViewController>(Storyboard::preferences);
    controller->setAnalitycsManager(analyzer_);
    return controller;
}

std::shared_ptr<GeneralPreferencesViewController> UserInterfaceProvider::generalPeferencesViewController()
    const {
    auto controller = provide<GeneralPreferencesViewController>(Storyboard::preferences);
    controller->setAnalitycsManager(analyzer_);
    return controller;
}

std::shared_ptr<AdvancedPreferencesViewController> UserInterfaceProvider::advancedPeferencesViewController()
    const {
    // Unlike its two sibling pages, this one is given no analyzer, so it is returned directly.
    return provide<AdvancedPreferencesViewController>(Storyboard::preferences);
}

}  // namespace facetta
