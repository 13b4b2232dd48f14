/*
 * Provides the back-end under test, joining the shared defaults to a fake manager and a real
 * status handler. The defaults reach both through manager() and statusHandler(), while tests
 * inspect the same fake through fakeManager(). Instances must come from create(), which connects
 * the handler to the manager before it starts handling. Server, failure handler and preferences
 * are plain stored values behind one mutex.
 */
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bedrune/Loggable.h"
#include "partola/VPNBackend.h"
#include "partola/VPNManagerConnectable.h"
#include "partola/VPNOnDemandConfigurable.h"
#include "partola/VPNPreferenceSetupable.h"
#include "partola/VPNStatusHandler.h"
#include "partola/VPNStatusObservingProxy.h"
#include "platform_systemvpn_testing/FakeSystemVPNManager.h"

namespace partola::testing {

// A back-end that takes every system-VPN-manager default over a fake manager and adds only the
// stored values, so that tests see the defaults at work.
class SystemVPNBackend : public VPNBackend,
                         public VPNManagerConnectable,
                         public VPNPreferenceSetupable<SystemVPNBackend>,
                         public VPNOnDemandConfigurable,
                         public VPNStatusObservingProxy,
                         public bedrune::Loggable<SystemVPNBackend>,
                         public std::enable_shared_from_this<SystemVPNBackend> {
public:
    static constexpr std::string_view kTypeName = "SystemVPNBackend";

    static std::shared_ptr<SystemVPNBackend> create() {
        auto backend = std::make_shared<SystemVPNBackend>();
        // The manager has to be set first, because startHandling() without one registers nothing
        // and later status changes would go unheard.
        backend->statusHandler_->setManager(backend->manager_);
        backend->statusHandler_->startHandling();
        return backend;
    }

    const std::shared_ptr<platform_systemvpn_testing::FakeSystemVPNManager>& fakeManager() const { return manager_; }

    std::shared_ptr<platform::SystemVPNManager> manager() const override { return manager_; }
    std::shared_ptr<VPNStatusHandler> statusHandler() const override { return statusHandler_; }

    void stop(std::function<void()> completion) override {
        // Runs before stop() returns. The check matters because calling an empty std::function
        // throws std::bad_function_call.
        if (completion) completion();
    }
    bool start() override { return true; }
    std::optional<VPNServerInfo> server() const override {
        std::lock_guard lock(mutex_);
        return server_;
    }
    void setServer(std::optional<VPNServerInfo> server) override {
        std::lock_guard lock(mutex_);
        server_ = std::move(server);
    }
    FailHandler onFailHandler() const override {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so the caller can run the handler with the mutex
        // free and the handler may use these accessors again.
        return onFailHandler_;
    }
    void setOnFailHandler(FailHandler handler) override {
        std::lock_guard lock(mutex_);
        onFailHandler_ = std::move(handler);
    }
    VPNPreferences preferences() const override {
        std::lock_guard lock(mutex_);
        return preferences_;
    }
    void setPreferences(VPNPreferences preferences) override {
        std::lock_guard lock(mutex_);
        preferences_ = preferences;
    }

private:
    // Keeps the fake alive for the back-end's lifetime. The status handler holds it weakly and
    // would report disconnected once it was gone.
    const std::shared_ptr<platform_systemvpn_testing::FakeSystemVPNManager> manager_ =
        platform_systemvpn_testing::FakeSystemVPNManager::create();
    const std::shared_ptr<VPNStatusHandler> statusHandler_ = VPNStatusHandler::create();
    // Guards the three fields below; the two pointers above are const and need no lock. It is
    // mutable so that const getters can take it.
    mutable std::mutex mutex_;
    std::optional<VPNServerInfo> server_;
    FailHandler onFailHandler_;
    VPNPreferences preferences_{false};
};

}  // namespace partola::testing
