#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// Specialise for a typed error to make it travel inside `Error`:
//   static std::string domain(const T&); static std::int64_t code(const T&);
//   static std::string description(const T&);
template <typename T>
struct ErrorTraits;

// The error value every layer reports: a domain, a code, a description and, when the error
// was made from a typed error value, that value as payload.
class Error {
public:
    Error(std::string domain, std::int64_t code, std::string description)
        : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}

    template <typename T>
    static Error from(T value) {
        using Traits = ErrorTraits<T>;
        Error error(Traits::domain(value), Traits::code(value), Traits::description(value));
        error.payload_ = std::move(value);
        return error;
    }

    // The same, with the caller's own description in place of the typed value's.
    template <typename T>
    static Error from(T value, std::string description) {
        Error error = from(std::move(value));
        error.description_ = std::move(description);
        return error;
    }

    // An error of the POSIX domain, described by strerror.
    static Error posix(int errorNumber);

    const std::string& domain() const { return domain_; }
    std::int64_t code() const { return code_; }
    const std::string& description() const { return description_; }

    bool is(std::string_view domain, std::int64_t code) const { return code_ == code && domain_ == domain; }

    // The typed payload, or null when the error carries none or one of another type.
    template <typename T>
    const T* as() const {
        return std::any_cast<T>(&payload_);
    }

private:
    std::string domain_;
    std::int64_t code_;
    std::string description_;
    std::any payload_;
};

inline constexpr std::string_view kPOSIXErrorDomain = "NSPOSIXErrorDomain";

}  // namespace platform
