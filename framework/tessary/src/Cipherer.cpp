/*
 * Builds a shared Cipherer through a constructor that takes a Private tag.
 */
#include "tessary/Cipherer.h"

namespace tessary {

std::shared_ptr<Cipherer> Cipherer::create() { return std::make_shared<Cipherer>(Private{}); }

}  // namespace tessary
