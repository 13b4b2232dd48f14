#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "parlon/NodeType.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// One node of the location forest: the `id` of the section, country or region it stands for,
// and its children in order. A leaf has an empty `items` list; the key is still required.
struct Relation {
    static constexpr std::string_view kTypeName = "Relation";

    // Far above any real catalogue (three levels), low enough that a hostile or corrupted
    // forest cannot exhaust the stack.
    static constexpr std::size_t kMaxNesting = 64;

    NodeType type = NodeType::category;
    std::string id;
    std::vector<Relation> items;

    // A node nested deeper than kMaxNesting below its root fails with dataCorrupted.
    static Relation decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
