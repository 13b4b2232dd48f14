/*
 * Tracks for each thread the queues whose blocks it is running, as a linked chain whose nodes live
 * inside ContextScope objects.
 */
#include "ExecutionContext.h"

namespace platform::detail {
namespace {
thread_local const ExecutionContext* tlsContext = nullptr;
}

const ExecutionContext* currentContext() { return tlsContext; }

bool contextHolds(const ExecutionContext* context, const DispatchQueue* queue) {
    for (; context != nullptr; context = context->parent) {
        if (context->queue == queue) return true;
    }
    return false;
}

ContextScope::ContextScope(const DispatchQueue* queue, const ExecutionContext* parent)
    : context_{queue, parent}, saved_(tlsContext) {
    tlsContext = &context_;
}

// Scopes must end in reverse order on their own thread, or tlsContext could point to a destroyed
// node.
ContextScope::~ContextScope() { tlsContext = saved_; }

}  // namespace platform::detail
