#pragma once

#include <optional>

#include "platform/json/DecodingContext.h"

namespace codrel {

// The backend's success envelope: the route's model under "data", an advisory "success" flag
// that nothing reads.
template <class T>
struct DataResponse {
    std::optional<bool> success;
    T data;

    static DataResponse decode(const platform::json::DecodingContext& c) {
        return DataResponse{
            .success = c.optional<bool>("success"),
            .data = c.required<T>("data"),
        };
    }
};

}  // namespace codrel
