#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codrel/HTTPStatusCode.h"
#include "platform/error/Error.h"

namespace codrel {

// The request layer's one error type. Callers tell errors apart by kind (and by the status of
// `withStatus`); it has no equality of its own. It travels as a `platform::Error` whose payload
// it is: `error.as<codrel::CodrelError>()`.
class CodrelError {
public:
    // Declaration order; a kind's index is the error's code in its domain.
    enum class Kind {
        withStatus,
        networkConnectionLost,
        unknown,
        malformedURL,
        badResponse,
        decodeError,
        retry
    };

    static CodrelError withStatus(HTTPStatusCode status) { return CodrelError(Kind::withStatus, status); }
    static CodrelError networkConnectionLost() { return CodrelError(Kind::networkConnectionLost); }
    static CodrelError unknown() { return CodrelError(Kind::unknown); }
    static CodrelError malformedURL() { return CodrelError(Kind::malformedURL); }
    static CodrelError badResponse() { return CodrelError(Kind::badResponse); }
    static CodrelError decodeError() { return CodrelError(Kind::decodeError); }
    static CodrelError retry() { return CodrelError(Kind::retry); }

    Kind kind() const { return kind_; }
    // The response's status, for `withStatus` only.
    std::optional<HTTPStatusCode> status() const { return status_; }

    // The case as logs print it: "decodeError", "withStatus(unauthorized)".
    std::string text() const;

    // The error as a platform error carrying this value.
    platform::Error error() const;

private:
    explicit CodrelError(Kind kind, std::optional<HTTPStatusCode> status = std::nullopt)
        : kind_(kind), status_(status) {}

    Kind kind_;
    std::optional<HTTPStatusCode> status_;
};

inline constexpr std::string_view kCodrelErrorDomain = "Codrel.CodrelError";

}  // namespace codrel

template <>
struct platform::ErrorTraits<codrel::CodrelError> {
    static std::string domain(const codrel::CodrelError&) { return std::string(codrel::kCodrelErrorDomain); }
    static std::int64_t code(const codrel::CodrelError& error) {
        return static_cast<std::int64_t>(error.kind());
    }
    static std::string description(const codrel::CodrelError& error) { return error.text(); }
};
