#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <variant>

namespace bedrune {

// Why a reachability could not be made or watched; each case carries the errno of the call
// that failed.
class ReachabilityError {
public:
    struct FailedToCreateWithAddress {
        sockaddr_storage address;
        std::int32_t code;
    };
    struct FailedToCreateWithHostname {
        std::string hostname;
        std::int32_t code;
    };
    struct UnableToSetCallback {
        std::int32_t code;
    };
    struct UnableToSetDispatchQueue {
        std::int32_t code;
    };
    struct UnableToGetFlags {
        std::int32_t code;
    };
    using Case = std::variant<FailedToCreateWithAddress, FailedToCreateWithHostname, UnableToSetCallback,
                              UnableToSetDispatchQueue, UnableToGetFlags>;

    ReachabilityError(Case value) : value_(std::move(value)) {}

    const Case& value() const { return value_; }
    template <typename T>
    const T* as() const {
        return std::get_if<T>(&value_);
    }
    std::int32_t code() const;

private:
    Case value_;
};

}  // namespace bedrune
