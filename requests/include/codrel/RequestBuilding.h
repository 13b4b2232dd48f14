#pragma once

#include <expected>
#include <string>

#include "codrel/EndPoint.h"
#include "codrel/NetworkConfigurable.h"
#include "codrel/RequestConfigurable.h"
#include "platform/error/Error.h"
#include "platform/urlsession/URLRequest.h"

namespace codrel {

// The JSON request of a route on a configuration: the route's path appended to the base
// address, its query, its body as compact JSON (bytes as Base64), "Accept" and "Content-Type"
// "application/json" unless the configuration's headers and then the route's replace them, a
// time-out of 60 seconds, and the configuration's pinning mode as the handshake's trust policy.
// Fails with `malformedURL` when the address cannot take the path or query, and with the
// serialiser's error when the body cannot be JSON.
std::expected<platform::URLRequest, platform::Error> makeURLRequest(const EndPoint& endPoint,
                                                                    const RequestConfigurable& configuration);

// The multipart request of a route: the route's headers, then "Accept" and the multipart
// "Content-Type", the form as the body with its "Content-Length" (no body and no length
// without parameters). Fails when the form cannot be built (`multipartBody`).
std::expected<platform::URLRequest, platform::Error> makeMultipartURLRequest(
    const EndPoint& endPoint, const NetworkConfigurable& configuration);
// The same with a given boundary.
std::expected<platform::URLRequest, platform::Error> makeMultipartURLRequest(
    const EndPoint& endPoint, const NetworkConfigurable& configuration, const std::string& boundary);

}  // namespace codrel
