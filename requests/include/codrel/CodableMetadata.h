#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/error/Fatal.h"
#include "platform/json/Json.h"

namespace codrel {

// A model that flattens itself into a dictionary of texts for request bodies. The adopter
// encodes itself (`encode(ObjectEncoder&) const`) as one flat object of texts and names
// itself with `static constexpr std::string_view kTypeName`.
template <class Derived>
class CodableMetadata {
public:
    // Built in code, never from outside input: a model that does not flatten is a
    // programming error.
    std::map<std::string, std::string> build() const {
        const auto encoded = platform::json::encode(static_cast<const Derived&>(*this));
        if (encoded) {
            if (auto flat = platform::json::decode<std::map<std::string, std::string>>(*encoded))
                return std::move(*flat);
        }
        platform::fatal("The corrupted metadata " + std::string(Derived::kTypeName));
    }

protected:
    CodableMetadata() = default;
    ~CodableMetadata() = default;
};

}  // namespace codrel
