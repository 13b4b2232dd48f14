#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "gorvath/DataProvider.h"
#include "gorvath/ServerProtocol.h"
#include "parlon/ConfigsResponse.h"
#include "platform/error/Error.h"

namespace gorvath {

// Picks one server of a region for a protocol from the configurations file, which it reads and
// deciphers on every lookup.
class ServerProvider {
public:
    explicit ServerProvider(std::shared_ptr<DataProvider> configs) : dataProvider_(std::move(configs)) {}

    // The first entry of the protocol's list whose region is exactly `region` (no case folding, no
    // trimming) decides; one of its items is drawn at random. The file's read error,
    // parsingFileError, or serverNotFoundWithSpecifiedRegion when that entry is missing or empty.
    std::expected<parlon::ConfigsResponse::Config::Server, platform::Error> server(std::string_view region,
                                                                                 const ServerProtocol& protocol,
                                                                                 std::string_view passphrase) const;

    const std::shared_ptr<DataProvider>& dataProvider() const { return dataProvider_; }

private:
    const std::shared_ptr<DataProvider> dataProvider_;
};

}  // namespace gorvath
