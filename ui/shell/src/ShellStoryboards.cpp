// The main window's storyboards, registered when the library loads.
#include <memory>
#include <string>

#include "facetta/ApplicationScreenViewController.h"
#include "facetta/ConfirmationSheetViewController.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/Storyboard.h"
#include "pantrel/ControllerRegistry.h"

namespace facetta {
namespace {

const bool kShellStoryboardsRegistered = [] {
    pantrel::ControllerRegistry::shared().add(
        std::string(kFrameworkBundleIdentifier), std::string(rawValue(Storyboard::applicationScreen)),
        {.initial = []() -> std::shared_ptr<pantrel::Controller> {
             return ApplicationScreenViewController::create();
         },
         .byIdentifier = {{std::string(ConfirmationSheetViewController::storyboardIdentifier),
                           []() -> std::shared_ptr<pantrel::Controller> {
                               return ConfirmationSheetViewController::create();
                           }}}});
    return true;
}();

}  // namespace
}  // namespace facetta
