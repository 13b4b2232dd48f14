/*
 * Supplies a configurable trust policy that also remembers how it was asked. evaluate() first
 * stores the call's details under a mutex and then decides from constant settings, so the lock is
 * not held during chain verification. Tests read the records from their own thread through locking
 * accessors that return copies.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/urlsession/ServerTrustPolicy.h"

namespace urlsession_tests {

// A small trust rule for transport tests: the standard checks (chain against the anchors, then
// the host), and with `pins` one certificate of the verified chain must equal a pinned one.
// `deferToStandard` answers default handling without looking.
class PinningTestPolicy : public platform::ServerTrustPolicy {
public:
    using DER = platform::ServerTrust::DER;
    using Disposition = platform::URLSessionAuthChallengeDisposition;

    // The optional matters: no pins accepts a chain that passes the standard checks, while an
    // empty list refuses it.
    PinningTestPolicy(std::string key, std::optional<std::vector<DER>> pins, bool deferToStandard = false)
        : key_(std::move(key)), pins_(std::move(pins)), deferToStandard_(deferToStandard) {}

    Disposition evaluate(const platform::ServerTrust& trust) const override {
        {
            // Recording comes before any return, so deferred and refused calls are counted too.
            std::lock_guard lock(mutex_);
            ++calls_;
            lastHost_ = trust.host();
            lastPresented_ = trust.presentedCertificates();
            lastThread_ = std::this_thread::get_id();
        }
        if (deferToStandard_) {
            return Disposition::performDefaultHandling;
        }
        const auto chain = trust.verifiedChain();
        // Pins are looked at only after these checks, so a pinned certificate cannot rescue an
        // unverified chain or a wrong host.
        if (!chain || !trust.leafMatchesHost(trust.host())) {
            return Disposition::cancelAuthenticationChallenge;
        }
        if (!pins_) {
            return Disposition::useCredential;
        }
        // Compares whole certificates byte for byte across the verified chain, which can include a
        // root the server did not send.
        const bool pinned = std::any_of(chain->begin(), chain->end(), [&](const DER& certificate) {
            return std::find(pins_->begin(), pins_->end(), certificate) != pins_->end();
        });
        return pinned ? Disposition::useCredential : Disposition::cancelAuthenticationChallenge;
    }

    std::string poolKey() const override { return key_; }

    // Exact text comparison without case folding. It reads pinnedHosts, not the certificate pins,
    // and takes no lock.
    bool pins(std::string_view host) const override {
        return std::find(pinnedHosts.begin(), pinnedHosts.end(), host) != pinnedHosts.end();
    }
    // The hosts `pins` names; set before the policy is used.
    std::vector<std::string> pinnedHosts;

    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::string lastHost() const {
        std::lock_guard lock(mutex_);
        return lastHost_;
    }
    std::vector<DER> lastPresented() const {
        std::lock_guard lock(mutex_);
        return lastPresented_;
    }
    std::thread::id lastThread() const {
        std::lock_guard lock(mutex_);
        return lastThread_;
    }

private:
    const std::string key_;
    const std::optional<std::vector<DER>> pins_;
    const bool deferToStandard_;
    // Guards the four mutable fields below, which change although evaluate() is const.
    mutable std::mutex mutex_;
    mutable int calls_ = 0;
    mutable std::string lastHost_;
    mutable std::vector<DER> lastPresented_;
    mutable std::thread::id lastThread_;
};

}  // namespace urlsession_tests
