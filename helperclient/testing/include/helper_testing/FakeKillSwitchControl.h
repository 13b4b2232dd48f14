#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "helper/HelperControls.h"
#include "testbed/Recorder.h"

namespace helper::testing {

// The helper client's kill-switch requests, recorded and answered with the Boolean the test
// chose, on the calling thread. A held answer waits until the test releases it.
class FakeKillSwitchControl : public KillSwitchControl {
public:
    struct Enable {
        std::vector<std::string> serverAddresses;
        bool isIKEv2 = false;
        bool shouldPassLAN = false;
    };

    static std::shared_ptr<FakeKillSwitchControl> create() { return std::make_shared<FakeKillSwitchControl>(); }

    void enableKillSwitch(const std::vector<std::string>& serverAddresses, bool isIKEv2, bool shouldPassLAN,
                          std::function<void(bool)> completion) override;
    void disableKillSwitch(std::function<void(bool)> completion) override;
    void isKillSwitchEnabled(std::function<void(std::optional<bool>)> completion) override;

    // The answers given from now on.
    void answerEnable(bool value);
    void answerDisable(bool value);
    // None: the helper cannot be asked.
    void answerQuery(std::optional<bool> value);
    // Queries are held from now on, until released (with their answer) or no longer held.
    void holdQueries(bool hold);
    // Answers the held queries; how many there were.
    std::size_t releaseQueries(std::optional<bool> value);

    testbed::Recorder<Enable> enables;
    testbed::Recorder<bool> disables;
    testbed::Recorder<bool> queries;

private:
    bool read(const bool& field) const;
    void write(bool& field, bool value);

    mutable std::mutex mutex_;
    bool enableAnswer_ = true;
    bool disableAnswer_ = true;
    std::optional<bool> queryAnswer_ = false;
    bool holdQueries_ = false;
    std::vector<std::function<void(std::optional<bool>)>> heldQueries_;
};

}  // namespace helper::testing
