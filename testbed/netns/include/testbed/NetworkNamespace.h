#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace testbed {

// A network namespace of one test, named "<prefix><pid>-<n>" so that parallel test processes
// never meet. It is deleted when the object goes, on every exit path of the test; namespaces
// with the prefix whose process has ended are deleted when the next one is made.
class NetworkNamespace {
public:
    // Needs root and iproute2's `ip`; the error says which is missing.
    static std::expected<std::unique_ptr<NetworkNamespace>, std::string> create(const std::string& prefix);

    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    const std::string& name() const { return name_; }

    // Runs `ip -n <name> <arguments>` and waits; the error holds ip's own message.
    std::expected<void, std::string> ip(const std::vector<std::string>& arguments) const;

    // Runs the block on a thread of its own that has entered the namespace and gives back what
    // it returned; the thread ends with the block, so no thread of the test stays inside.
    // Sockets made there stay in the namespace.
    template <class Block>
    std::expected<std::invoke_result_t<Block&>, std::string> runInside(Block block) const {
        std::optional<std::invoke_result_t<Block&>> result;
        auto entered = enterAndRun([&] { result.emplace(block()); });
        if (!entered) {
            return std::unexpected(entered.error());
        }
        return std::move(*result);
    }

private:
    explicit NetworkNamespace(std::string name);

    std::expected<void, std::string> enterAndRun(const std::function<void()>& block) const;

    std::string name_;
};

}  // namespace testbed
