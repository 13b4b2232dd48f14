/*
 * Splits the preferences view model's change callbacks into one small interface per concern, so a
 * controller implements just those it adopts. Virtual inheritance gives a class adopting several
 * concerns a single shared base, which keeps its conversion to the observer type that registration
 * takes unambiguous.
 */
#pragma once

#include "tessary/ConnectionProtocol.h"
#include "tessary/Observer.h"

namespace facetta {

// A forward declaration suffices for references, and the view model's own header includes this
// one.
class PreferencesViewModel;

// What any observer of the preferences view model is; each concern refines it, and a pass reaches
// only the observers that adopt its concern.
class PreferencesViewModelObserver : public virtual tessary::Observer {};

class ProtocolPreferencesObserver : public virtual PreferencesViewModelObserver {
public:
    // The protocol comes as an argument; the other concerns' callbacks pass only the view model,
    // from which observers read current values.
    virtual void preferencesViewModel(PreferencesViewModel& viewModel,
                                      tessary::ConnectionProtocol connectionProtocolDidChange) = 0;
};

class PrivacyPreferencesObserver : public virtual PreferencesViewModelObserver {
public:
    virtual void preferencesViewModelKillSwitchValueDidChange(PreferencesViewModel& viewModel) = 0;
    virtual void preferencesViewModelAdblockStatusDidChange(PreferencesViewModel& viewModel) = 0;
};

class OptimalLocationPreferencesObserver : public virtual PreferencesViewModelObserver {
public:
    virtual void preferencesViewModelShouldUseOptimalLocationDidChange(PreferencesViewModel& viewModel) = 0;
};

class SelectedLocationPreferencesObserver : public virtual PreferencesViewModelObserver {
public:
    virtual void preferencesViewModelSelectedLocationDidChange(PreferencesViewModel& viewModel) = 0;
};

class LocationsListObserver : public virtual PreferencesViewModelObserver {
public:
    virtual void preferencesViewModelLocationsListChanged(PreferencesViewModel& viewModel) = 0;
};

}  // namespace facetta
