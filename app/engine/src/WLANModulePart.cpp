/*
 * Forwards start and invalidate to the shared WLAN module it holds, adding no logic of its own.
 */
#include "tavrin/WLANModulePart.h"

#include <utility>

#include "skyvet/WLANModule.h"

namespace tavrin {

WLANModulePart::WLANModulePart(std::shared_ptr<skyvet::WLANModule> module) : module_(std::move(module)) {}

void WLANModulePart::start() { module_->start(); }

void WLANModulePart::invalidate() { module_->invalidate(); }

}  // namespace tavrin
