// The main window's storyboards, registered when the library loads.
#include <memory>
#include <string>

#include "facetta/ApplicationScreenViewController.h"
#include "facetta/ConfirmationSheetViewController.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/RootWindowController.h"
#include "facetta/Storyboard.h"
#include "pantrel/ControllerRegistry.h"

namespace facetta {
namespace {

// The initialiser runs while the library's static objects are being set up, so both storyboards
// are registered without anyone calling in; the constant exists only to trigger it.
const bool kShellStoryboardsRegistered = [] {
    // The confirmation sheet belongs to the application screen's storyboard but is found only by
    // its identifier, as the initial controller is the screen itself.
    pantrel::ControllerRegistry::shared().add(
        std::string(kFrameworkBundleIdentifier), std::string(rawValue(Storyboard::applicationScreen)),
        {.initial = []() -> std::shared_ptr<pantrel::Controller> {
             return ApplicationScreenViewController::create();
         },
         .byIdentifier = {{std::string(ConfirmationSheetViewController::storyboardIdentifier),
                           []() -> std::shared_ptr<pantrel::Controller> {
                               return ConfirmationSheetViewController::create();
                           }}}});
    // One factory serves both entries below, so the initial controller and the lookup by
    // identifier give the same type, newly made on each call.
    const auto makeRootWindowController = []() -> std::shared_ptr<pantrel::Controller> {
        return RootWindowController::create();
    };
    pantrel::ControllerRegistry::shared().add(
        std::string(kFrameworkBundleIdentifier), std::string(rawValue(Storyboard::root)),
        {.initial = makeRootWindowController,
         .byIdentifier = {
             {std::string(RootWindowController::storyboardIdentifier), makeRootWindowController}}});
    return true;
}();

}  // namespace
}  // namespace facetta
