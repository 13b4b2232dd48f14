/*
 * Loads trust anchors from a PEM file into an OpenSSL store that lives as long as the TrustAnchors
 * object around it. The system set comes from the bundle path libcurl reports as its default.
 */
#include "platform/urlsession/TrustAnchors.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "CurlGlobal.h"

namespace platform {

namespace {

Error anchorError(const std::string& file) {
    return Error("NSOSStatusErrorDomain", -9808, "The trust anchors in \"" + file + "\" could not be read.");
}

// The CA bundle libcurl was built to use.
std::string libcurlDefaultBundle() {
    detail::ensureCurlGlobalInit();
    std::string path;
    if (CURL* probe = curl_easy_init()) {
        char* value = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &value) == CURLE_OK && value != nullptr) {
            // Copied because the text belongs to the probe handle, which is cleaned up next.
            path = value;
        }
        curl_easy_cleanup(probe);
    }
    return path;
}

}  // namespace

std::expected<std::shared_ptr<const TrustAnchors>, Error> TrustAnchors::fromFile(const std::string& pemPath) {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) {
        return std::unexpected(anchorError(pemPath));
    }
    if (X509_STORE_load_file(store, pemPath.c_str()) != 1) {
        ERR_clear_error();
        X509_STORE_free(store);
        return std::unexpected(anchorError(pemPath));
    }
    return std::shared_ptr<const TrustAnchors>(new TrustAnchors(store));
}

std::expected<std::shared_ptr<const TrustAnchors>, Error> TrustAnchors::system() {
    // Loaded once, on first use, even with several threads calling. An error is kept as well, so a
    // failed load is not tried again in this process.
    static const auto anchors = [] { return fromFile(libcurlDefaultBundle()); }();
    return anchors;
}

TrustAnchors::~TrustAnchors() { X509_STORE_free(store_); }

}  // namespace platform
