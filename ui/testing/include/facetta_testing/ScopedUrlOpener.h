#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "facetta/Open.h"
#include "platform/urlopener/URLOpener.h"

namespace facetta_testing {

// Replaces the process-wide opener for a scope: records each address handed on and completes it
// at once, on the caller's thread, with `result`.
class ScopedUrlOpener {
public:
    explicit ScopedUrlOpener(platform::URLOpenResult result = 0);
    ~ScopedUrlOpener();
    ScopedUrlOpener(const ScopedUrlOpener&) = delete;
    ScopedUrlOpener& operator=(const ScopedUrlOpener&) = delete;

    std::vector<std::string> addresses() const;

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> addresses;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    facetta::URLOpenerFunction replaced_;
};

}  // namespace facetta_testing
