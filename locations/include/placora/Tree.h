#pragma once

#include <string>
#include <utility>
#include <vector>

namespace placora {

// A node of the location forest without its kind: an identifier and its children in order.
struct Tree {
    std::string identifier;
    std::vector<Tree> children;

    static Tree node(std::string identifier, std::vector<Tree> children) {
        return Tree{std::move(identifier), std::move(children)};
    }

    friend bool operator==(const Tree&, const Tree&) = default;
};

}  // namespace placora
