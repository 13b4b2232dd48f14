#pragma once

#include <curl/curl.h>

namespace platform::detail {

// libcurl's SSL_CTX hook (the transfer as user data): installs a certificate-verify callback
// that decides trust inside the handshake, before any request byte is sent. The request's
// policy and the session delegate's challenge must both accept; either asking for default
// handling brings in the standard verification against the session's anchors.
CURLcode installHandshakeTrust(CURL* easy, void* sslContext, void* transfer);

}  // namespace platform::detail
