/*
 * Gives each test an environment of its own and the means to write and read data files in their
 * stored form. A GorvathScope has to exist before anything touches storage, defaults or the log.
 * configsJSON() and server() build the plain text, sealed() enciphers it, writeDataFile() puts it
 * on disk, and opened() turns a stored file back into text.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "bedrune/Logger.h"
#include "gorvath/Cipherer.h"
#include "gorvath/DataProviderFactory.h"
#include "gorvath/Passphrases.h"
#include "gorvath/ResourceBundle.h"
#include "gorvath/StorageDirectory.h"
#include "nlohmann/json.hpp"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "platform/defaults/UserDefaults.h"
#include "testbed/Files.h"
#include "testbed/ScopedHome.h"

namespace gorvath::test {

// Serves as the bundle identifier and as the last folder in storage(), so the two agree.
inline constexpr const char* kIdentifier = "com.tavrin.tests.gorvath";

// A private home, a main bundle with an identifier, fresh user defaults and a fresh log that is on.
class GorvathScope {
public:
    // The members are built before this body runs, so the resets already happen inside the private
    // home.
    GorvathScope()
        : bundle_(platform::Bundle::create({{"CFBundleName", "Tavrin"}, {"CFBundleIdentifier", kIdentifier}},
                                           std::nullopt)) {
        platform::UserDefaults::resetForTesting();
        bedrune::Logger::resetForTesting();
        bedrune::Logger::makeLogging(true);
    }
    // Runs before the members go, so the resets still act within the private home.
    ~GorvathScope() {
        bedrune::Logger::resetForTesting();
        platform::UserDefaults::resetForTesting();
    }

    const testbed::ScopedHome& home() const { return home_; }
    std::filesystem::path storage() const { return home_.dataHome() / "tavrin" / kIdentifier; }
    std::string log() const {
        return testbed::readFile(home_.home() / "Documents" / std::string(bedrune::Logger::kInitialFileName))
            .value_or("");
    }

private:
    testbed::ScopedHome home_;
    platform::ScopedMainBundle bundle_;
};

// The resource bundle the build made from the fixtures.
inline std::shared_ptr<const platform::Bundle> builtBundle() {
    return *platform::Bundle::at(std::filesystem::path(GORVATH_BUNDLE_DIR));
}

// A JSON text in the stored form under the key passphrase.
inline std::string sealed(const std::string& json, std::string_view passphrase = kKeyPassphrase) {
    return *Cipherer().encryptJSON([&json] { return testbed::bytesOf(json); }, passphrase);
}

// Gives a marker instead of failing, so a comparison shows plainly that the text could not be
// deciphered.
inline std::string opened(const std::string& text, std::string_view passphrase = kKeyPassphrase) {
    auto bytes = Cipherer().decryptJSON(text, passphrase);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<unreadable>");
}

// Writes a data file of the storage folder directly.
inline void writeDataFile(const GorvathScope& scope, const std::string& name, const std::string& content) {
    // The content replaces the whole file and is written as given; the caller enciphers it if
    // needed.
    ASSERT_TRUE(storageDirectory().has_value());
    std::ofstream(scope.storage() / name, std::ios::binary | std::ios::trunc) << content;
}

// The tcp and ipsec lists are always empty, so a test that needs one writes its own JSON.
inline std::string configsJSON(const nlohmann::json& udp, const nlohmann::json& wg = nlohmann::json::array()) {
    return nlohmann::json{{"udp", udp}, {"tcp", nlohmann::json::array()}, {"ipsec", nlohmann::json::array()}, {"wg", wg}}
        .dump();
}

// nlohmann reads the string-keyed pairs as an object and the single string in braces as an array
// of one.
inline nlohmann::json server(const std::string& domain, const std::string& ipv4 = "192.0.2.1") {
    return {{"ipv4", ipv4}, {"domain", domain}, {"dns", {"10.64.0.1"}}, {"config", "client"}};
}

}  // namespace gorvath::test
