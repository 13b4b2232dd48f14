/*
 * Derives public keys in two ways, through pelorin and by running the wg tool as a child process,
 * and requires the Base64 texts to be equal. Each key gets its own child and io_context, and the
 * child's handlers fill local variables that are read once the context has stopped running.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "pelorin/PrivateKey.h"
#include "platform/process/ChildProcess.h"

namespace {

// What `wg pubkey` prints for the private key, which it reads from its standard input.
std::optional<std::string> wgPublicKeyOf(const pelorin::PrivateKey& key) {
    asio::io_context context;
    std::vector<std::string> lines;
    std::optional<int> status;
    // The handlers run only inside run_for() below, on this thread, so they can fill the locals by
    // reference without a lock.
    auto child = platform::ChildProcess::spawn(
        context, {TAVRIN_WG_PATH, {"pubkey"}, std::nullopt, key.base64Key() + "\n"},
        {[&](const std::string& line) { lines.push_back(line); }, nullptr, [&](int code) { status = code; }});
    if (!child) {
        ADD_FAILURE() << TAVRIN_WG_PATH << ": " << child.error().description();
        return std::nullopt;
    }
    context.run_for(std::chrono::seconds(20));
    // A child still running after 20 seconds leaves status empty, which also compares unequal to 0
    // and is printed as -1.
    if (status != 0 || lines.size() != 1) {
        ADD_FAILURE() << "wg pubkey ended with " << status.value_or(-1);
        return std::nullopt;
    }
    return lines.front();
}

TEST(Pelorin, PublicKeysMatchWgPubkey) {
    constexpr int kKeys = 20;
    int compared = 0;
    for (int i = 0; i < kKeys; ++i) {
        auto key = pelorin::PrivateKey::generate();
        ASSERT_TRUE(key.has_value()) << key.error().description();
        auto expected = wgPublicKeyOf(*key);
        ASSERT_TRUE(expected.has_value());
        auto publicKey = key->publicKey();
        ASSERT_TRUE(publicKey.has_value()) << publicKey.error().description();
        ASSERT_EQ(publicKey->base64Key(), *expected);
        ++compared;
    }
    std::cout << compared << " keys compared with wg pubkey" << std::endl;
}

}  // namespace
