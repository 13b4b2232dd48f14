/*
 * Replaces the backend, the helper's proxy switch, the core and the document writer with objects
 * that record what they are asked, so a test can take a start through its steps without a network
 * or a process. A request waits in FakeServerAccess until the test answers it; the answer leads to
 * a write in FakeConfigurator and a run in FakeRunner, whose stored handler the test later calls
 * to end the core. Hooks run inside these calls, on the calling thread, to let a test step in at
 * that point. They are plain members, so set them before the module can reach them.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "helper/HelperControls.h"
#include "parlon/ServerAccess.h"
#include "sorvex/ProxyConfigurable.h"
#include "sorvex/ProxyCoreRunning.h"
#include "testbed/Recorder.h"

namespace sorvex::test {

// A backend record: its password reversed, TLS on.
inline parlon::ProxyServer sampleProxyServer() {
    parlon::ProxyServer server;
    server.host = "10.20.0.2";
    server.port = 8388;
    // Turned round this is "password", which the module tests expect in the written configuration.
    server.password = "drowssap";
    server.encryption = "aes-256-gcm";
    server.pluginTLSEnabled = 1;
    server.pluginPath = "/ws";
    server.pluginHost = "proxy.test";
    return server;
}

// The backend's proxy-server route: requests wait until the test answers them.
class FakeServerAccess final : public parlon::ServerAccess {
public:
    // Keeps the completion, so the test decides when, in which order and on which thread requests
    // are answered.
    struct Request {
        std::string region;
        std::string protocol;
        int type;
        parlon::RequestId identifier;
        parlon::AccessCompletion<parlon::ProxyServer> completion;
    };

    parlon::RequestId obtainProxyServer(const std::string& region, const std::string& protocol, int type,
                                        parlon::AccessCompletion<parlon::ProxyServer> completion) override {
        const auto identifier = parlon::RequestId::next();
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({region, protocol, type, identifier, std::move(completion)});
            // The hook is copied under the lock and called after its release: a hook that reads
            // requests() or answers at once would otherwise wait for a mutex its own thread holds.
            // It runs before the caller has received the identifier.
            hook = onRequest;
        }
        if (hook) hook();
        return identifier;
    }

    // Answers request `index` on the calling thread.
    void answer(std::size_t index, parlon::NetworkEngineTypes::Result<parlon::ProxyServer> result) {
        // The completion is copied and stays stored, so a request can be answered again. It is
        // called without the lock, because the module continues its start inside it and may come
        // back here. An index out of range fails the test and calls nothing.
        parlon::AccessCompletion<parlon::ProxyServer> completion;
        {
            std::lock_guard lock(mutex_);
            ASSERT_LT(index, requests_.size());
            completion = requests_[index].completion;
        }
        completion(std::move(result));
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Only notes the cancellation. The request remains answerable, like an answer already on its
    // way when the cancel was sent.
    void cancel(parlon::RequestId request) override { cancelled.record(request); }

    parlon::RequestId obtainVPNServer(const std::string&, const std::string&, int,
                                      parlon::AccessCompletion<parlon::VPNServer>) override {
        return unexpected();
    }
    parlon::RequestId obtainConfigs(const std::vector<parlon::ServerConfigType>&,
                                    parlon::AccessCompletion<parlon::ConfigsResponse>) override {
        return unexpected();
    }
    parlon::RequestId obtainWireGuardServer(const std::string&, const std::string&, int, const std::string&,
                                            parlon::AccessCompletion<parlon::VPNServer>) override {
        return unexpected();
    }
    parlon::RequestId obtainDNSGuardDomains(parlon::AccessCompletion<parlon::DNSGuard>) override {
        return unexpected();
    }

    // Runs on the requesting thread, right after a request is stored.
    std::function<void()> onRequest;
    testbed::Recorder<parlon::RequestId> cancelled;

private:
    // Fails the test but returns a valid identifier, so the caller carries on; the completion it
    // passed is dropped.
    static parlon::RequestId unexpected() {
        ADD_FAILURE() << "the proxy asks the backend for nothing else";
        return parlon::RequestId::next();
    }

    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

// The helper's proxy switch: "enable <port>" and "disable", in order.
class FakeProxyControl final : public helper::ProxyControl {
public:
    void disableSystemProxy() override { calls.record("disable"); }
    void enableSystemProxy(std::uint16_t port) override { calls.record("enable " + std::to_string(port)); }

    // Looks at the whole history, not the present state: an enable followed by a disable still
    // gives true.
    bool everEnabled() const {
        for (const auto& call : calls.values()) {
            if (call.starts_with("enable")) return true;
        }
        return false;
    }

    testbed::Recorder<std::string> calls;
};

// The core: a run launches (or not) and holds a core that runs (or not) until terminated or
// ended by the test.
class FakeRunner final : public ProxyCoreRunning {
public:
    bool run(const std::string& configurationPath, TerminationHandler terminationHandler) override {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            // Refused launches are counted here too, while handlers holds just the launched ones.
            // After one refused and one launched run, runCount() is 2, yet the core is ended with
            // end(0).
            runs.push_back(configurationPath);
            hook = onRun;
            if (launches) {
                // A launch while a core is held replaces that core, which counts as a termination.
                if (held_) ++terminations;
                handlers.push_back(std::move(terminationHandler));
                held_ = true;
                running_ = startsRunning;
            }
        }
        // Called without the lock, since a hook that disconnects the module leads back to
        // terminateCore. The launch is reported as successful even if the hook has ended the core
        // by then.
        if (hook) hook();
        return launches;
    }
    bool isCoreRunning() const override {
        std::lock_guard lock(mutex_);
        return held_ && running_;
    }
    bool holdsCore() const override {
        std::lock_guard lock(mutex_);
        return held_;
    }
    void terminateCore() override {
        std::lock_guard lock(mutex_);
        // Repeated calls count once, as only a held core adds to the number. The handler is not
        // called from here.
        if (held_) ++terminations;
        held_ = false;
        running_ = false;
    }

    // The core of run `index` ends with `status`, as its command reports it.
    void end(std::size_t index, std::int32_t status) {
        TerminationHandler handler;
        {
            std::lock_guard lock(mutex_);
            ASSERT_LT(index, handlers.size());
            handler = handlers[index];
            // Only the newest core changes the state: after two launches, end(0) leaves running_
            // true. held_ is untouched, so holdsCore() turns false only once terminateCore is
            // called.
            if (index + 1 == handlers.size()) running_ = false;
        }
        // Outside the lock, because the handler may make the module call terminateCore.
        if (handler) handler(status);
    }

    std::size_t runCount() const {
        std::lock_guard lock(mutex_);
        return runs.size();
    }
    int terminationCount() const {
        std::lock_guard lock(mutex_);
        return terminations;
    }

    bool launches = true;
    bool startsRunning = true;
    // Runs on the calling thread inside `run`, after the core was launched.
    std::function<void()> onRun;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> runs;
    std::vector<TerminationHandler> handlers;
    int terminations = 0;
    bool held_ = false;
    bool running_ = false;
};

// The document writer: records what it was given, writes a small file or fails.
class FakeConfigurator final : public ProxyConfigurable {
public:
    // Lives with the test and outlasts the configurators, which the module's factory creates anew,
    // so settings and records are kept across starts.
    struct Shared {
        std::filesystem::path file;
        bool fails = false;
        std::function<void()> onWrite;
        testbed::Recorder<ProxyConfiguration> written;
    };

    explicit FakeConfigurator(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    const ProxyConfiguration& configuration() const override { return configuration_; }
    std::expected<std::filesystem::path, platform::Error> setConfiguration(ProxyConfiguration configuration) override {
        configuration_ = std::move(configuration);
        if (shared_->onWrite) shared_->onWrite();
        // A failing write is neither recorded nor leaves a file, though configuration() already
        // returns the new value.
        if (shared_->fails) return std::unexpected(platform::Error("FakeConfigurator", 1, "disk full"));
        shared_->written.record(configuration_);
        std::ofstream(shared_->file) << "document";
        return shared_->file;
    }
    // Gives the path even before anything was written; it does not show that the file exists.
    std::optional<std::filesystem::path> configurationFileURL() const override { return shared_->file; }

private:
    std::shared_ptr<Shared> shared_;
    ProxyConfiguration configuration_;
};

}  // namespace sorvex::test
