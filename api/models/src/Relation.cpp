/*
 * Converts a tree of typed nodes to and from JSON, with a limit on how deep decoding may recurse.
 */
#include "parlon/Relation.h"

#include <string>

#include "parlon/EnumerationDecoding.h"

namespace parlon {
namespace {

using platform::json::DecodingContext;

Relation decodeNode(const DecodingContext& c, std::size_t level) {
    // Checked before anything is read, so overly deep input ends the recursion. The root is level
    // 1, and a node at exactly kMaxNesting is still accepted.
    if (level > Relation::kMaxNesting) {
        c.fail(platform::json::DecodingErrorKind::dataCorrupted,
               "The forest is nested deeper than " + std::to_string(Relation::kMaxNesting) + " levels.");
        return {};
    }
    Relation node;
    node.type = c.required("type", decodeEnumeration<NodeType>);
    node.id = c.required<std::string>("id");
    // A leaf must still carry items, as an empty array.
    node.items = c.requiredArray(
        "items", [level](const DecodingContext& child) { return decodeNode(child, level + 1); });
    return node;
}

}  // namespace

Relation Relation::decode(const DecodingContext& c) { return decodeNode(c, 1); }

void Relation::encode(platform::json::ObjectEncoder& e) const {
    e.field("type", platform::rawValue(type)).field("id", id).field("items", items);
}

}  // namespace parlon
