#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/UserDefaults.h"
#include "settora/Settora.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedHome.h"
#include "testbed/WaitFor.h"

namespace settora::testing {

// Records every notice, on the notifying thread.
class RecordingObserver : public SettoraObserver {
public:
    void settora(Settora&, const std::vector<PreferenceKey>& keys) override { notices.record(keys); }
    testbed::Recorder<std::vector<PreferenceKey>> notices;
};

// A private home with fresh user-defaults suites, and modules made for it.
class SettoraFixture {
public:
    SettoraFixture() { platform::UserDefaults::resetForTesting(); }
    // Waits for the saves of every module made here, so that none lands in the next test's home.
    ~SettoraFixture() {
        testbed::waitFor([this] {
            for (const auto& made : made_) {
                if (!made.expired()) return false;
            }
            return true;
        });
        platform::UserDefaults::resetForTesting();
    }

    std::shared_ptr<Settora> make(std::string identifier) {
        auto module =
            Settora::configured([&](Settora::Context& context) { context.identifier = std::move(identifier); });
        made_.push_back(module);
        return module;
    }

    // Drops the module and waits until its saves have landed (they hold it until then).
    static bool release(std::shared_ptr<Settora>& module) {
        std::weak_ptr<Settora> weak = module;
        module.reset();
        return testbed::waitFor([&] { return weak.expired(); });
    }

    // The user's dictionary as saved.
    static std::optional<platform::DefaultsValue::Dictionary> saved(const std::string& identifier) {
        return platform::UserDefaults::standard()->dictionaryForKey(identifier);
    }

    testbed::ScopedHome home;

private:
    std::vector<std::weak_ptr<Settora>> made_;
};

}  // namespace settora::testing
