#pragma once

#include <string_view>

#include "tavrin/Constants.h"

namespace startel {

// The two values of the client's constants the launcher needs, taken from them.
struct Constants {
    static constexpr std::string_view mainAppName = tavrin::Constants::mainAppName;
    static constexpr std::string_view mainAppBundleID = tavrin::Constants::mainAppBundleID;
};

}  // namespace startel
