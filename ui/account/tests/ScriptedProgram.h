#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "facetta/AuthorizationTabViewController.h"
#include "platform/error/Error.h"

namespace account_test {

// The program as the signed-out steps meet it through their container: called on a worker thread,
// it records each request and answers it there with the next scripted answer (success when none
// is left).
class ScriptedProgram : public facetta::AuthorizationTabViewControllerDelegate {
public:
    struct Answer {
        std::optional<platform::Error> error;
        std::optional<facetta::AuthorizationErrorReason> reason;
    };
    static Answer refusal(facetta::AuthorizationErrorReason reason) {
        return {platform::Error("test", 1, "Refused by the test"), reason};
    }

    void answerNext(Answer answer) {
        const std::lock_guard lock(mutex_);
        answers_.push_back(std::move(answer));
    }
    std::vector<facetta::AuthorizationItemAction> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

    void authorizationTabViewControllerDidRequest(facetta::AuthorizationTabViewController&,
                                                  const facetta::AuthorizationItemAction& action,
                                                  facetta::AuthorizationCompletion completion) override {
        Answer answer;
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(action);
            if (!answers_.empty()) {
                answer = std::move(answers_.front());
                answers_.pop_front();
            }
        }
        completion(std::move(answer.error), answer.reason);
    }

private:
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<facetta::AuthorizationItemAction> requests_;
};

}  // namespace account_test
