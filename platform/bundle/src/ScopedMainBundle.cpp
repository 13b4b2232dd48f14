/*
 * Swaps the process-wide main bundle on construction and swaps the saved one back on destruction,
 * both through `Bundle::exchangeMain`.
 */
#include "platform/bundle/ScopedMainBundle.h"

#include <utility>

#include "platform/error/Fatal.h"

namespace platform {

ScopedMainBundle::ScopedMainBundle(std::shared_ptr<const Bundle> replacement) {
    if (!replacement) {
        fatal("ScopedMainBundle: the replacement bundle is null");
    }
    replaced_ = Bundle::exchangeMain(std::move(replacement));
}

// If no main bundle had been built when the scope began, `replaced_` is null and the next `main`
// builds one.
ScopedMainBundle::~ScopedMainBundle() { Bundle::exchangeMain(std::move(replaced_)); }

}  // namespace platform
