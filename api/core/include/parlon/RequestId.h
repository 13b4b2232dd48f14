#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace parlon {

// The identity of one request object: what every backend operation returns and what
// cancellation takes. Taken from one process-wide counter, so an identity is never reused, not
// even after its request is gone.
class RequestId {
public:
    // A new identity, never handed out before.
    static RequestId next();

    std::uint64_t value() const { return value_; }

    friend auto operator<=>(const RequestId&, const RequestId&) = default;

    std::string description() const { return "RequestId(" + std::to_string(value_) + ")"; }

private:
    explicit RequestId(std::uint64_t value) : value_(value) {}

    std::uint64_t value_;
};

}  // namespace parlon

template <>
struct std::hash<parlon::RequestId> {
    std::size_t operator()(const parlon::RequestId& id) const noexcept {
        return std::hash<std::uint64_t>()(id.value());
    }
};
