/*
 * Runs a list of blocks one after another on the thread that executes the operation, and closes
 * the list to additions once main() has begun.
 */
#include "platform/dispatch/BlockOperation.h"

#include <utility>

#include "platform/error/Fatal.h"

namespace platform {

std::shared_ptr<BlockOperation> BlockOperation::create(Block block) {
    return std::make_shared<BlockOperation>(Private(), std::move(block));
}

BlockOperation::BlockOperation(Private, Block block) {
    if (block) blocks_.push_back(std::move(block));
}

void BlockOperation::addExecutionBlock(Block block) {
    std::lock_guard lock(mutex_);
    if (started_ || isExecuting() || isFinished()) {
        fatal("BlockOperation.addExecutionBlock: the operation has already started");
    }
    if (block) blocks_.push_back(std::move(block));
}

std::vector<BlockOperation::Block> BlockOperation::executionBlocks() const {
    std::lock_guard lock(mutex_);
    return blocks_;
}

void BlockOperation::main() {
    std::vector<Block> blocks;
    {
        // The list is copied under the lock and run outside it, so a block that calls
        // executionBlocks() does not meet a held mutex_.
        std::lock_guard lock(mutex_);
        started_ = true;
        blocks = blocks_;
    }
    for (const auto& block : blocks) block();
}

}  // namespace platform
