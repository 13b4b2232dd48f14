#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/API.h"
#include "sorvex/DNS.h"
#include "sorvex/Inbound.h"
#include "sorvex/Log.h"
#include "sorvex/Outbound.h"
#include "sorvex/Policy.h"
#include "sorvex/Routing.h"
#include "sorvex/Stats.h"
#include "sorvex/Transport.h"

namespace sorvex::V2RaySettings {

// The root of the core's configuration document. A value: copying it copies every section, but
// the copies share their inbound and outbound objects, so a change to one shows in every copy.
// Made as it is, it is the default document {"log":{"loglevel":"info"}}.
struct Configuration {
    Log log{};
    std::optional<API> api{};
    std::optional<DNS> dns{};
    std::optional<Stats> stats{};
    std::optional<Routing> routing{};
    std::optional<Policy> policy{};
    // Each element writes itself as its own class, "settings" included; read back, each is a
    // base object without them.
    std::optional<std::vector<std::shared_ptr<Inbound>>> inbounds{};
    std::optional<std::vector<std::shared_ptr<Outbound>>> outbounds{};
    std::optional<Transport> transport{};

    static Configuration decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings
