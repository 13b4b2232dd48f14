#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TunnelClient.h"

namespace helpertool::tunnels::testing {

// A suite whose tests share one bed with a helper in its client namespace (startBedWithHelper),
// made once with the suite's prefix and options and gone with the suite, the helper first. Each
// test gets a fresh client, and fails naming what was missing when the bed could not be made.
//   class MyTest : public BedSuite<MyTest> { static constexpr const char* kPrefix = "e11x"; … };
template <class Suite, class Base = ::testing::Test>
class BedSuite : public Base {
public:
    static testbed::NetworkBed::Options bedOptions() { return {.wireguardServer = true, .openvpnServer = false}; }

    static void SetUpTestSuite() {
        auto made = startBedWithHelper(Suite::kPrefix, Suite::bedOptions());
        if (!made) {
            setUpFailure_ = made.error();
            return;
        }
        setUp_ = std::move(*made);
        bed_ = setUp_.bed.get();
        helper_ = setUp_.helper.get();
        interface_ = setUp_.wireguardInterface;
    }
    static void TearDownTestSuite() {
        setUp_.helper.reset();
        setUp_.bed.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(setUpFailure_.empty()) << setUpFailure_;
        client_ = TunnelClient::create(helper_->socket());
    }

protected:
    static inline BedWithHelper setUp_;
    static inline testbed::NetworkBed* bed_ = nullptr;
    static inline helpertool::testing::HelperInstance* helper_ = nullptr;
    static inline std::string interface_;
    static inline std::string setUpFailure_;
    std::shared_ptr<TunnelClient> client_;
};

}  // namespace helpertool::tunnels::testing
