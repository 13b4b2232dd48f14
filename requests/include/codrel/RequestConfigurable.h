#pragma once

#include <optional>

#include "codrel/EndPoint.h"
#include "codrel/PinningMode.h"
#include "platform/urlsession/URL.h"

namespace codrel {

// Where a configuration's requests go, the headers they all carry (none unless overridden)
// and how their hosts are pinned.
class RequestConfigurable {
public:
    virtual ~RequestConfigurable() = default;

    virtual platform::URL apiURL() const = 0;
    virtual std::optional<TextDictionary> headers() const { return std::nullopt; }
    virtual PinningMode pinningMode() const = 0;
};

}  // namespace codrel
