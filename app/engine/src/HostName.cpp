#include "tavrin/HostName.h"

#include "platform/urlsession/URL.h"

namespace tavrin {

std::optional<std::string> hostName(std::string_view address) {
    const auto url = platform::URL::parse(address);
    if (!url || url->host().empty()) return std::nullopt;
    return url->host();
}

}  // namespace tavrin
