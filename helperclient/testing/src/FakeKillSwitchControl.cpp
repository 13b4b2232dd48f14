/*
 * Records kill switch commands and answers them before the call returns, using values the test has
 * set beforehand. State queries can instead be held back and released later with a value of the
 * test's choice. The mutex covers the answers and the held queries, and completions run after it
 * is released, so they may call back into this object.
 */
#include "helper_testing/FakeKillSwitchControl.h"

namespace helper::testing {

void FakeKillSwitchControl::enableKillSwitch(const std::vector<std::string>& serverAddresses, bool isIKEv2,
                                             bool shouldPassLAN, std::function<void(bool)> completion) {
    enables.record({serverAddresses, isIKEv2, shouldPassLAN});
    completion(read(enableAnswer_));
}

void FakeKillSwitchControl::disableKillSwitch(std::function<void(bool)> completion) {
    disables.record(true);
    completion(read(disableAnswer_));
}

void FakeKillSwitchControl::isKillSwitchEnabled(std::function<void(std::optional<bool>)> completion) {
    queries.record(true);
    std::optional<bool> answer;
    {
        std::lock_guard lock(mutex_);
        if (holdQueries_) {
            // The completion is parked with no answer chosen; releaseQueries() supplies the value,
            // not queryAnswer_.
            heldQueries_.push_back(std::move(completion));
            return;
        }
        answer = queryAnswer_;
    }
    completion(answer);
}

void FakeKillSwitchControl::answerEnable(bool value) { write(enableAnswer_, value); }

void FakeKillSwitchControl::answerDisable(bool value) { write(disableAnswer_, value); }

void FakeKillSwitchControl::answerQuery(std::optional<bool> value) {
    std::lock_guard lock(mutex_);
    queryAnswer_ = value;
}

void FakeKillSwitchControl::holdQueries(bool hold) { write(holdQueries_, hold); }

// The field comes in by reference so that it is loaded under the lock; passed by value, it would
// be read before the lock is taken.
bool FakeKillSwitchControl::read(const bool& field) const {
    std::lock_guard lock(mutex_);
    return field;
}

void FakeKillSwitchControl::write(bool& field, bool value) {
    std::lock_guard lock(mutex_);
    field = value;
}

std::size_t FakeKillSwitchControl::releaseQueries(std::optional<bool> value) {
    std::vector<std::function<void(std::optional<bool>)>> held;
    {
        std::lock_guard lock(mutex_);
        // Held queries are taken out first, so one made from inside a completion is not part of
        // this round or of the returned count. Holding itself stays switched on until
        // holdQueries(false).
        held.swap(heldQueries_);
    }
    for (const auto& completion : held) completion(value);
    return held.size();
}

}  // namespace helper::testing
