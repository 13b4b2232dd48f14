#pragma once

#include <functional>
#include <memory>

#include "echovan/PingWorker.h"
#include "tessary/AsynchronousOperation.h"

namespace echovan {

// One ping as an operation of the quality service's queue: it starts its worker, hands the
// result to its result closure and finishes. A cancelled one stops its worker and reports nothing.
class PingOperation : public tessary::AsynchronousOperation {
    struct Private {
        explicit Private() = default;
    };

public:
    using ResultCallback = std::function<void(double milliseconds)>;

    static std::shared_ptr<PingOperation> create(std::shared_ptr<PingWorker> pinger, ResultCallback resultCallback);

    PingOperation(Private, std::shared_ptr<PingWorker> pinger, ResultCallback resultCallback);

    void main() override;
    void cancel() override;
    void finish() override;

    const std::shared_ptr<PingWorker>& pinger() const { return pinger_; }

private:
    const std::shared_ptr<PingWorker> pinger_;
    const ResultCallback resultCallback_;
};

}  // namespace echovan
