#pragma once

#include <initializer_list>

namespace pantrel {

// Corners of a rectangle as flags over an integer; any integer is kept as it is. Corners are
// named in y-up coordinates: top is max y.
struct Corners {
    int rawValue = 0;

    constexpr Corners() = default;
    constexpr explicit Corners(int raw) : rawValue(raw) {}
    constexpr Corners(std::initializer_list<Corners> members) {
        for (const Corners member : members) rawValue |= member.rawValue;
    }

    static const Corners topLeft;
    static const Corners bottomLeft;
    static const Corners topRight;
    static const Corners bottomRight;
    static const Corners all;

    constexpr bool contains(Corners other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr Corners operator|(Corners other) const { return Corners(rawValue | other.rawValue); }
    constexpr Corners operator&(Corners other) const { return Corners(rawValue & other.rawValue); }
    constexpr bool operator==(const Corners&) const = default;
};

inline constexpr Corners Corners::topLeft{1};
inline constexpr Corners Corners::bottomLeft{2};
inline constexpr Corners Corners::topRight{4};
inline constexpr Corners Corners::bottomRight{8};
inline constexpr Corners Corners::all{15};

}  // namespace pantrel
