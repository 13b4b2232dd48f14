/*
 * Makes the standard configuration, which uses the shared cookie storage, and the ephemeral one,
 * for which the engine creates a storage if none is set.
 */
#include "platform/urlsession/URLSessionConfiguration.h"

namespace platform {

URLSessionConfiguration URLSessionConfiguration::defaultConfiguration() {
    URLSessionConfiguration configuration(Kind::standard);
    configuration.cookieStorage_ = HTTPCookieStorage::shared();
    return configuration;
}

URLSessionConfiguration URLSessionConfiguration::ephemeral() {
    return URLSessionConfiguration(Kind::ephemeral);
}

}  // namespace platform
