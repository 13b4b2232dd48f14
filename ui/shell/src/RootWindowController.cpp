/*
 * Holds the main window's content controller and reacts to the window's notices. Becoming key
 * makes the application regular and closing makes it an accessory, while becoming main and the
 * sheet notices are passed on to actions set from outside.
 */
#include "facetta/RootWindowController.h"

#include <utility>

#include "facetta/ApplicationModeController.h"
#include "facetta/RootViewController.h"

namespace facetta {

std::shared_ptr<RootWindowController> RootWindowController::create() {
    return std::make_shared<RootWindowController>(Private{}, RootViewController::create());
}

RootWindowController::RootWindowController(Private, std::shared_ptr<RootViewController> content)
    : contentViewController_(std::move(content)) {}

void RootWindowController::windowDidBecomeKey() { ApplicationModeController().makeRegular(); }

void RootWindowController::windowDidBecomeMain() {
    // The actions are optional; a notice with no action set does nothing.
    if (becomeMainAction) becomeMainAction();
}

void RootWindowController::windowWillClose() { ApplicationModeController().makeAccessory(); }

void RootWindowController::windowWillBeginSheet() {
    if (beginSheetAction) beginSheetAction();
}

void RootWindowController::windowDidEndSheet() {
    if (endSheetAction) endSheetAction();
}

}  // namespace facetta
