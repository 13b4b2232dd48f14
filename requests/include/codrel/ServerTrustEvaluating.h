#pragma once

#include <functional>

namespace codrel {

// Evaluates one server trust and reports whether it is trusted.
class ServerTrustEvaluating {
public:
    virtual ~ServerTrustEvaluating() = default;
    virtual void evaluate(std::function<void(bool)> completion) = 0;
};

}  // namespace codrel
