#pragma once

#include <functional>
#include <utility>

namespace bedrune {

// What addObserver returns. It keeps its observer alive, and the removal of that observer from
// its observable (held weakly), but never runs it: dropping or keeping a token changes nothing
// about the registration.
class ObservationToken {
public:
    explicit ObservationToken(std::function<void()> cancellationClosure)
        : cancellationClosure_(std::move(cancellationClosure)) {}

private:
    std::function<void()> cancellationClosure_;
};

}  // namespace bedrune
