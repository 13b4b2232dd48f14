#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/Error.h"
#include "platform/urlsession/URL.h"

namespace parlon::detail {

// The text as an absolute http or https URL with a host. Domains also come from outside (domain
// files, rotation), so anything else is `malformedURL` described by `failure`, never a stop.
std::expected<platform::URL, platform::Error> domainURL(std::string_view text, const std::string& failure);

// The URL with `component` appended as one path component: exactly one "/" between the path
// and the component.
std::expected<platform::URL, platform::Error> appendingPathComponent(const platform::URL& url,
                                                                     std::string_view component,
                                                                     const std::string& failure);

}  // namespace parlon::detail
