#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/Error.h"
#include "platform/urlsession/HTTPCookie.h"
#include "platform/urlsession/HTTPHeaders.h"
#include "platform/urlsession/HTTPURLResponse.h"
#include "platform/urlsession/URL.h"

namespace platform {

class URLSessionEngine;
class URLSessionTask;

namespace detail {

// How the handshake's trust decision went, kept apart from libcurl's result: a refusal is a
// cancellation (-999), a failed standard verification an untrusted certificate (-1202).
struct TrustOutcome {
    enum class Verdict { undecided, accepted, refused, untrusted };
    Verdict verdict = Verdict::undecided;
};

// One running task's easy handle and what its callbacks gather. Worker thread only.
struct Transfer {
    Transfer(URLSessionEngine& engine, std::shared_ptr<URLSessionTask> task);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // The pool (connections and TLS sessions) this transfer may share: one per trust policy.
    std::string poolKey() const;
    // Sets every option; an error when the transfer cannot start.
    std::optional<Error> configure(CURLSH* pool);
    // The error the task ends with, none on success.
    std::optional<Error> outcome(CURLcode result) const;
    // Hands the cookies the transfer set or removed to the session's jar.
    void storeCookies();

    URLSessionEngine& engine;
    const std::shared_ptr<URLSessionTask> task;
    CURL* const easy;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const bool deliversToDelegate;
    const std::shared_ptr<TrustOutcome> trust = std::make_shared<TrustOutcome>();

    URL currentURL;
    int redirects = 0;
    // The head being read; a followed redirect's body is skipped.
    int status = 0;
    std::vector<HTTPHeaders::Field> fields;
    // Why a redirect was not followed.
    std::optional<Error> refusedRedirect;
    bool headDone = false;
    bool skippingBody = false;
    bool hasFinalResponse = false;
    std::vector<std::uint8_t> body;
    curl_off_t uploadReported = 0;
    std::vector<HTTPCookie> cookiesBefore;

    // Why the request may not travel to `target` (after `from`, for a redirect); none when it may.
    std::optional<Error> hopFault(const URL* from, const URL& target) const;

    // False ends the transfer.
    bool headerLine(std::string_view line);
    bool headEnded();
    void bodyBytes(const char* data, std::size_t size);
    void progress(curl_off_t uploadTotal, curl_off_t uploadNow);
};

}  // namespace detail
}  // namespace platform
