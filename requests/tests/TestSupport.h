/*
 * Shared helpers for the tests of this library: a route and a configuration whose answers are set
 * from plain values, a small decodable model, and shortcuts for URLs and files. A test fills in
 * just the properties it cares about and hands the object to the code under test, which sees it
 * through the ordinary base class.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codrel/EndPoint.h"
#include "codrel/NetworkConfiguration.h"
#include "platform/json/DecodingContext.h"

namespace codrel::test {

// The six properties of a test route, as plain fields.
struct RouteFields {
    // Unset fields stay nullopt, which is different from an empty dictionary or an empty list.
    std::optional<std::string> routePath = std::nullopt;
    HTTPMethod routeMethod = HTTPMethod::get;
    std::optional<TextDictionary> routeHeaders = std::nullopt;
    std::optional<nlohmann::json> body = std::nullopt;
    std::optional<TextDictionary> query = std::nullopt;
    std::optional<std::vector<MultipartParameter>> multipart = std::nullopt;
};

class TestRoute : public EndPoint {
public:
    // Not explicit, and with a default argument, so a test can pass a braced RouteFields with
    // named members or nothing at all.
    TestRoute(RouteFields fields = {}) : fields_(std::move(fields)) {}

    std::optional<std::string> path() const override { return fields_.routePath; }
    HTTPMethod method() const override { return fields_.routeMethod; }
    std::optional<TextDictionary> headers() const override { return fields_.routeHeaders; }
    std::optional<nlohmann::json> bodyParameters() const override { return fields_.body; }
    std::optional<TextDictionary> uriParameters() const override { return fields_.query; }
    std::optional<std::vector<MultipartParameter>> multipartParameters() const override {
        return fields_.multipart;
    }

private:
    RouteFields fields_;
};

// A configuration subclass that supplies headers, as the backend's configurations do.
class HeaderConfiguration : public NetworkConfiguration {
public:
    HeaderConfiguration(platform::URL apiURL, std::shared_ptr<SessionProvider> provider, PinningMode mode,
                        std::optional<TextDictionary> headers)
        : NetworkConfiguration(std::move(apiURL), std::move(provider), std::move(mode)),
          headers_(std::move(headers)) {}

    std::optional<TextDictionary> headers() const override { return headers_; }

private:
    std::optional<TextDictionary> headers_;
};

// A backend model with one required text.
struct Model {
    std::string name;
    static Model decode(const platform::json::DecodingContext& c) {
        // The text is required, so an answer without "name" has no Model to give.
        return Model{.name = c.required<std::string>("name")};
    }
};

// The text must be a valid URL, because the parse result is dereferenced without a check.
inline platform::URL url(const std::string& text) { return *platform::URL::parse(text); }

// The stream is a temporary, closed at the end of the statement, so the bytes are written out
// before the function returns. Binary mode keeps line-end bytes as they are. The folder must
// already exist.
inline void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace codrel::test
