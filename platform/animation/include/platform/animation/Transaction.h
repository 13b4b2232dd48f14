#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// Groups the animations added in a block: the completion runs once on the main queue after each
// of them has ended or been removed (replaced ones included), or, when none was added, on the
// main queue at once (posted, never inline). Transactions nest; an animation counts for every
// open one. GUI thread only.
class Transaction {
public:
    Transaction() = delete;

    static void write(const std::function<void()>& body, std::function<void()> completion = {});
    // Property changes in the block animate not at all.
    static void withoutImplicitAnimation(const std::function<void()>& body);
    static bool actionsDisabled();

    // For layers: the transactions an animation added now counts for, and its end.
    struct State;
    static std::vector<std::shared_ptr<State>> openTransactions();
    static void animationEnded(const std::vector<std::shared_ptr<State>>& transactions);
    // The transaction a change belongs to: the innermost open one, else the implicit one of this
    // pass of the main queue.
    static std::uint64_t currentSerial();
};

}  // namespace platform
