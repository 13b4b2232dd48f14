#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// One country of the location catalogue.
struct Country {
    static constexpr std::string_view kTypeName = "Country";

    std::string name;
    std::string code;
    // The country's node in the catalogue's forest.
    std::string id;
    std::vector<std::string> phrases;

    static Country decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
