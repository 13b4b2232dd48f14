#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <string>

namespace tessary {

// A value known by a text identifier: two are equal, and hash alike, when their identifiers are.
class Identifiable {
public:
    virtual ~Identifiable() = default;

    virtual std::string identifier() const = 0;

    friend bool operator==(const Identifiable& lhs, const Identifiable& rhs) {
        return lhs.identifier() == rhs.identifier();
    }

protected:
    Identifiable() = default;
    Identifiable(const Identifiable&) = default;
    Identifiable& operator=(const Identifiable&) = default;
};

}  // namespace tessary

template <class T>
requires std::derived_from<T, tessary::Identifiable>
struct std::hash<T> {
    std::size_t operator()(const T& value) const { return std::hash<std::string>()(value.identifier()); }
};
