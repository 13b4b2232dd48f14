// gorvath-seed: makes the enciphered seed files of the resource bundle from JSON fixtures.
//
//   gorvath-seed configs|locations|addresses FIXTURE.json OUTPUT.txt
//   gorvath-seed --decrypt FILE
//
// A fixture must decode as the backend's answer of its kind, or the tool fails (and so the
// build); the seed holds the answer as the data files hold it, enciphered with the build's key
// passphrase. --decrypt prints a seed's JSON back.

#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gorvath/Cipherer.h"
#include "gorvath/Passphrases.h"
#include "parlon/ConfigsResponse.h"
#include "parlon/LocationAddress.h"
#include "parlon/LocationResponse.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ReadFile.h"
#include "platform/json/Json.h"

namespace {

constexpr std::size_t kMaximumFixtureSize = 16 * 1024 * 1024;

using Bytes = std::vector<std::uint8_t>;

// The fixture as the data file keeps the answer: decoded by the answer's model, encoded again.
std::expected<Bytes, platform::Error> canonicalJSON(std::string_view kind, const Bytes& fixture) {
    auto document = platform::json::parse(fixture);
    if (!document) return std::unexpected(document.error());
    if (kind == "configs") {
        // The model forgives a broken list; a fixture must not have one.
        auto strict = platform::json::decodeWith(*document, [](const platform::json::DecodingContext& c) {
            for (const char* key : {"udp", "tcp", "ipsec", "wg"}) c.requiredArray<parlon::ConfigsResponse::Config>(key);
            return 0;
        });
        if (!strict) return std::unexpected(strict.error());
        auto value = platform::json::decode<parlon::ConfigsResponse>(*document);
        if (!value) return std::unexpected(value.error());
        return platform::json::encode(*value);
    }
    if (kind == "locations") {
        auto value = platform::json::decode<std::shared_ptr<const parlon::LocationResponse>>(*document);
        if (!value) return std::unexpected(value.error());
        return platform::json::encode(**value);
    }
    auto value = platform::json::decode<std::vector<parlon::LocationAddress>>(*document);
    if (!value) return std::unexpected(value.error());
    return platform::json::encode(*value);
}

int usage() {
    std::cerr << "usage: gorvath-seed configs|locations|addresses FIXTURE.json OUTPUT.txt\n"
                 "       gorvath-seed --decrypt FILE\n";
    return 2;
}

int decrypt(const std::string& file) {
    auto bytes = platform::readFile(file, kMaximumFixtureSize);
    if (!bytes) {
        std::cerr << "gorvath-seed: " << file << ": " << bytes.error().description() << "\n";
        return 1;
    }
    std::string text(bytes->begin(), bytes->end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    auto json = gorvath::Cipherer().decryptJSON(text, gorvath::kKeyPassphrase);
    if (!json) {
        std::cerr << "gorvath-seed: " << file << ": not a seed of this build's key\n";
        return 1;
    }
    std::cout << std::string(json->begin(), json->end()) << "\n";
    return 0;
}

int seed(std::string_view kind, const std::string& fixture, const std::string& output) {
    auto bytes = platform::readFile(fixture, kMaximumFixtureSize);
    if (!bytes) {
        std::cerr << "gorvath-seed: " << fixture << ": " << bytes.error().description() << "\n";
        return 1;
    }
    auto json = canonicalJSON(kind, *bytes);
    if (!json) {
        std::cerr << "gorvath-seed: " << fixture << ": " << json.error().description() << "\n";
        return 1;
    }
    auto text = gorvath::Cipherer().encryptJSON([&json] { return *json; }, gorvath::kKeyPassphrase);
    if (!text) {
        std::cerr << "gorvath-seed: " << fixture << ": could not encipher\n";
        return 1;
    }
    if (auto written = platform::writeFileAtomically(output, std::string_view(*text), 0644); !written) {
        std::cerr << "gorvath-seed: " << output << ": " << written.error().description() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 2 && arguments[0] == "--decrypt") return decrypt(arguments[1]);
    if (arguments.size() == 3 && (arguments[0] == "configs" || arguments[0] == "locations" || arguments[0] == "addresses")) {
        return seed(arguments[0], arguments[1], arguments[2]);
    }
    return usage();
}
