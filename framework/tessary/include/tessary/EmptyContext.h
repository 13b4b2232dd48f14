#pragma once

#include <string>

namespace tessary {

// The context of a module that needs nothing from its creator.
struct EmptyContext {
    std::string description() const { return "tessary::EmptyContext"; }
};

}  // namespace tessary
