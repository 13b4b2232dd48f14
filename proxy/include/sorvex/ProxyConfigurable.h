#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "platform/error/Error.h"
#include "sorvex/ProxyConfiguration.h"

namespace sorvex {

// What holds the proxy's configuration and writes the core's document for it. Assigning a
// configuration writes the document at once and says how that went: the file's path, or the
// error that left the earlier file as it was.
class ProxyConfigurable {
public:
    virtual ~ProxyConfigurable() = default;

    virtual const ProxyConfiguration& configuration() const = 0;
    virtual std::expected<std::filesystem::path, platform::Error> setConfiguration(ProxyConfiguration configuration) = 0;
    // Where the document goes; absent without an application-data folder.
    virtual std::optional<std::filesystem::path> configurationFileURL() const = 0;
};

}  // namespace sorvex
