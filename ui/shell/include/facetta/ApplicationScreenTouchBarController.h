/*
 * Connects the main window's touch bar with the screen's state and with the locations and
 * preferences view models. The bar asks its delegate, this controller, for items by identifier,
 * while the screen pushes its state in through `apply`. Changes in the models arrive through the
 * observer overrides, and the user's choices have their own private methods. The controller keeps
 * the bar and its items in shared pointers, and `create` is the way to obtain one.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"
#include "facetta/LocationsViewModelObservers.h"
#include "facetta/PreferencesViewModelObservers.h"
#include "facetta/ApplicationScreenTouchBarControlling.h"
#include "facetta/ScreenState.h"
#include "facetta/touchbar/TouchBar.h"

namespace facetta {

class LocationsPopoverItem;
class LocationsViewModel;
class PreferencesViewModel;
class ProtocolPopoverItem;
class UIAnalitycsManagement;
struct ScrubberLocationsRepresentation;

namespace touchbar {
class ButtonModel;
}

// The main window's touch bar: the connect button, and while not connecting or disconnecting the
// locations and protocol popovers. Main thread only.
class ApplicationScreenTouchBarController
    : public ApplicationScreenTouchBarControlling,
      public touchbar::TouchBarDelegate,
      public LocationsViewModelUpdateLocationsObserver,
      public ProtocolPreferencesObserver,
      public SelectedLocationPreferencesObserver,
      public OptimalLocationPreferencesObserver,
      public bedrune::Loggable<ApplicationScreenTouchBarController>,
      public std::enable_shared_from_this<ApplicationScreenTouchBarController> {
    // std::make_shared needs a public constructor, but outside code cannot name this type and so
    // cannot call it. The explicit default constructor also stops a plain {} from standing in for
    // it.
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "ApplicationScreenTouchBarController";
    static constexpr std::string_view kLocationsListItem = "locationsListItem";
    static constexpr std::string_view kVpnProtocolItem = "vpnProtocolItem";
    static constexpr std::string_view kConnectionItem = "connectionItem";

    // shared_from_this() works only once a shared_ptr owns the object, so any step that hands out
    // the controller itself has to come after construction, not in the constructor.
    static std::shared_ptr<ApplicationScreenTouchBarController> create(
        std::shared_ptr<LocationsViewModel> locationsViewModel,
        std::shared_ptr<PreferencesViewModel> preferencesViewModel,
        std::weak_ptr<UIAnalitycsManagement> analyticsManager, std::function<void()> toggleVPNAction);
    ApplicationScreenTouchBarController(Private, std::shared_ptr<LocationsViewModel> locationsViewModel,
                                        std::shared_ptr<PreferencesViewModel> preferencesViewModel,
                                        std::weak_ptr<UIAnalitycsManagement> analyticsManager,
                                        std::function<void()> toggleVPNAction);

    // A caller that keeps the result across a rebuild holds the former bar, so ask again
    // afterwards.
    std::shared_ptr<touchbar::TouchBar> touchBar() const override { return touchBar_; }
    void apply(ScreenState state) override;
    void rebuildTouchBar() override;
    bool processing() const { return processing_; }

    std::shared_ptr<touchbar::ButtonModel> connectionItemButton();
    std::shared_ptr<LocationsPopoverItem> popoverItem();
    std::shared_ptr<ProtocolPopoverItem> protocolItem();

    std::shared_ptr<touchbar::TouchBarItem> makeItem(touchbar::TouchBar& bar,
                                                     const std::string& identifier) override;
    void toggleVPN();

    void preferencesViewModel(PreferencesViewModel& viewModel,
                              tessary::ConnectionProtocol connectionProtocolDidChange) override;
    // Unlike the protocol change, this one and the next carry no new value; it has to be read from
    // the view model.
    void preferencesViewModelSelectedLocationDidChange(PreferencesViewModel& viewModel) override;
    void preferencesViewModelShouldUseOptimalLocationDidChange(PreferencesViewModel& viewModel) override;
    void locationsViewModelDidUpdateLocations(LocationsViewModel& viewModel) override;

private:
    void chooseLocation(const ScrubberLocationsRepresentation& chosen);
    void chooseProtocol(tessary::ConnectionProtocol protocol);

    // Held weakly: the controller does not keep the analytics alive, so it must be locked and
    // checked at each use.
    std::weak_ptr<UIAnalitycsManagement> analyticsManager_;
    // Both view models are shared and const, so they live at least as long as the controller and
    // are never exchanged for others.
    const std::shared_ptr<LocationsViewModel> locationsViewModel_;
    const std::shared_ptr<PreferencesViewModel> preferencesViewModel_;
    // Fixed at creation. Calling an empty std::function throws std::bad_function_call.
    const std::function<void()> toggleVPNAction_;
    bool processing_ = false;
    std::shared_ptr<touchbar::ButtonModel> connectionItemButton_;
    std::shared_ptr<LocationsPopoverItem> popoverItem_;
    std::shared_ptr<ProtocolPopoverItem> protocolItem_;
    std::shared_ptr<touchbar::TouchBar> touchBar_;
};

}  // namespace facetta
