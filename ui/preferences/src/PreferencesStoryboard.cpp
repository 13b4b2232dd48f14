// The storyboard of the drawer's three preference panes, registered when the library loads.
#include "facetta/AdvancedPreferencesViewController.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/GeneralPreferencesViewController.h"
#include "facetta/PrivacyPreferencesViewController.h"
#include "facetta/Storyboard.h"
#include "pantrel/ControllerRegistry.h"

namespace facetta {

namespace {

// The constant exists for its initialiser. The order of static initialisation across source files
// is not fixed, so other initialisers must not count on this entry being there.
const bool kPreferencesStoryboardRegistered = [] {
    pantrel::ControllerRegistry::Storyboard board;
    // The board holds factories, so no controller is created here; create runs when a factory is
    // called. emplace keeps the first factory if two identifiers are equal.
    board.byIdentifier.emplace(std::string(GeneralPreferencesViewController::storyboardIdentifier),
                               [] { return GeneralPreferencesViewController::create(); });
    board.byIdentifier.emplace(std::string(PrivacyPreferencesViewController::storyboardIdentifier),
                               [] { return PrivacyPreferencesViewController::create(); });
    board.byIdentifier.emplace(std::string(AdvancedPreferencesViewController::storyboardIdentifier),
                               [] { return AdvancedPreferencesViewController::create(); });
    // The board is moved into the call, so entries have to be added before it.
    pantrel::ControllerRegistry::shared().add(std::string(kFrameworkBundleIdentifier),
                                              std::string(rawValue(Storyboard::preferences)),
                                              std::move(board));
    return true;
}();

}  // namespace

}  // namespace facetta
