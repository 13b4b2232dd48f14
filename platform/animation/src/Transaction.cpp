/*
 * Tracks nested transactions on a stack and queues a completion once its body has returned and the
 * animations counted against it have ended. The list that openTransactions returns must come back
 * once through animationEnded, or the counts never return to zero. Explicit and implicit
 * transactions draw their serials from one counter.
 */
#include "platform/animation/Transaction.h"

#include <utility>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

struct Transaction::State {
    std::uint64_t serial = 0;
    int pending = 0;
    bool committed = false;
    bool disableActions = false;
    std::function<void()> completion;
};

namespace {

struct Stack {
    std::vector<std::shared_ptr<Transaction::State>> open;
    std::uint64_t nextSerial = 1;
    std::uint64_t implicitSerial = 0;
    bool implicitOpen = false;
};

// GUI thread only, like the layers that use it.
Stack& stack() {
    static Stack instance;
    return instance;
}

// Called at the end of the body and at the end of an animation; whichever comes last finds the
// conditions met. The exchange empties the completion, so it is queued once.
void finishIfDone(const std::shared_ptr<Transaction::State>& state) {
    if (!state->committed || state->pending > 0 || !state->completion) return;
    DispatchQueue::main()->async(std::exchange(state->completion, nullptr));
}

void run(const std::function<void()>& body, std::function<void()> completion, bool disableActions) {
    auto state = std::make_shared<Transaction::State>();
    state->serial = stack().nextSerial++;
    state->disableActions = disableActions;
    state->completion = std::move(completion);
    stack().open.push_back(state);
    body();
    stack().open.pop_back();
    // Set after the body, so an animation ending while it still runs cannot queue the completion
    // early.
    state->committed = true;
    finishIfDone(state);
}

}  // namespace

void Transaction::write(const std::function<void()>& body, std::function<void()> completion) {
    run(body, std::move(completion), false);
}

void Transaction::withoutImplicitAnimation(const std::function<void()>& body) { run(body, {}, true); }

bool Transaction::actionsDisabled() {
    // Outer transactions count too: a plain write inside withoutImplicitAnimation still has its
    // actions disabled.
    for (const auto& state : stack().open) {
        if (state->disableActions) return true;
    }
    return false;
}

std::vector<std::shared_ptr<Transaction::State>> Transaction::openTransactions() {
    // Counted in each open transaction, so an outer completion also waits for animations added in
    // an inner body.
    for (const auto& state : stack().open) ++state->pending;
    return stack().open;
}

void Transaction::animationEnded(const std::vector<std::shared_ptr<State>>& transactions) {
    for (const auto& state : transactions) {
        --state->pending;
        finishIfDone(state);
    }
}

std::uint64_t Transaction::currentSerial() {
    auto& current = stack();
    if (!current.open.empty()) return current.open.back()->serial;
    if (!current.implicitOpen) {
        // Like an implicit transaction, it lasts until this pass of the main queue ends.
        current.implicitOpen = true;
        current.implicitSerial = current.nextSerial++;
        DispatchQueue::main()->async([] { stack().implicitOpen = false; });
    }
    return current.implicitSerial;
}

}  // namespace platform
