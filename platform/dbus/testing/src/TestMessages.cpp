#include "TestMessages.h"

#include <cerrno>
#include <cstring>

namespace platform_dbus_testing::detail {

namespace {

struct Appender {
    sd_bus_message* message;
    int operator()(std::monostate) const { return -EINVAL; }
    int operator()(bool value) const {
        const int raw = value ? 1 : 0;
        return sd_bus_message_append_basic(message, 'b', &raw);
    }
    int operator()(std::int64_t value) const { return sd_bus_message_append_basic(message, 'x', &value); }
    int operator()(std::uint64_t value) const { return sd_bus_message_append_basic(message, 't', &value); }
    int operator()(double value) const { return sd_bus_message_append_basic(message, 'd', &value); }
    int operator()(const std::string& value) const { return sd_bus_message_append_basic(message, 's', value.c_str()); }
};

const char* typeOf(const platform::DBusValue& value) {
    static const char* const types[] = {"", "b", "x", "t", "d", "s"};
    return types[value.index()];
}

}  // namespace

std::expected<TestClient, std::string> TestClient::open(const std::string& address) {
    sd_bus* bus = nullptr;
    int result = sd_bus_new(&bus);
    if (result >= 0) result = sd_bus_set_address(bus, address.c_str());
    if (result >= 0) result = sd_bus_set_bus_client(bus, 1);
    if (result >= 0) result = sd_bus_start(bus);
    if (result < 0) {
        sd_bus_flush_close_unref(bus);
        return std::unexpected("cannot connect to the private bus: " + describe(result));
    }
    return TestClient(bus);
}

TestClient::~TestClient() {
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
}

int appendValues(sd_bus_message* message, const std::vector<platform::DBusValue>& values, bool asVariants) {
    for (const auto& value : values) {
        int result = 0;
        if (asVariants && (result = sd_bus_message_open_container(message, 'v', typeOf(value))) < 0) return result;
        if ((result = std::visit(Appender{message}, value)) < 0) return result;
        if (asVariants && (result = sd_bus_message_close_container(message)) < 0) return result;
    }
    return 0;
}

std::string describe(int result, const sd_bus_error* error) {
    if (error != nullptr && sd_bus_error_is_set(error)) {
        return std::string(error->name) + ": " + (error->message != nullptr ? error->message : "");
    }
    return std::strerror(-result);
}

}  // namespace platform_dbus_testing::detail
