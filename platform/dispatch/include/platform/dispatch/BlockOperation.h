#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/Operation.h"

namespace platform {

// An operation whose work is a list of blocks, run one after the other on the thread that starts
// it. A cancelled one runs none of them.
class BlockOperation : public Operation {
    struct Private {
        explicit Private() = default;
    };

public:
    using Block = std::function<void()>;

    static std::shared_ptr<BlockOperation> create(Block block);

    explicit BlockOperation(Private, Block block);

    // Adding a block once the operation has started is a fatal stop.
    void addExecutionBlock(Block block);
    std::vector<Block> executionBlocks() const;

    void main() override;

private:
    mutable std::mutex mutex_;
    std::vector<Block> blocks_;
    bool started_ = false;
};

}  // namespace platform
