#pragma once

#include <systemd/sd-bus.h>

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "platform/dbus/DBusSignal.h"
#include "platform_dbus_testing/MockValue.h"

namespace platform_dbus_testing::detail {

// A connection of the test's own to a private bus, closed when it goes.
class TestClient {
public:
    static std::expected<TestClient, std::string> open(const std::string& address);
    TestClient(TestClient&& other) noexcept : bus_(std::exchange(other.bus_, nullptr)) {}
    TestClient& operator=(TestClient&&) = delete;
    ~TestClient();

    sd_bus* bus() const { return bus_; }

private:
    explicit TestClient(sd_bus* bus) : bus_(bus) {}
    sd_bus* bus_;
};

// Appends each value as it is ("b", "x", "t", "d", "s"), or each wrapped in a variant.
int appendValues(sd_bus_message* message, const std::vector<platform::DBusValue>& values, bool asVariants);

// Appends typed values, each as its own type says.
int appendMockValues(sd_bus_message* message, const std::vector<MockValue>& values);

std::string describe(int result, const sd_bus_error* error = nullptr);

}  // namespace platform_dbus_testing::detail
