#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// One section (category) of the location catalogue.
struct Group {
    static constexpr std::string_view kTypeName = "Group";

    std::string name;
    std::optional<std::string> logo;
    // The section's node in the catalogue's forest.
    std::string id;
    std::vector<std::string> phrases;

    static Group decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
