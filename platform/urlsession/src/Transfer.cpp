/*
 * Runs one task as a libcurl easy handle: turns the request into options, then follows the answer
 * through libcurl's callbacks. configure() must succeed before the handle is run. Header lines
 * build up a head, and headEnded() decides whether it is interim, a redirect or the final
 * response; body bytes then go to the delegate or into a buffer. libcurl follows redirects itself,
 * while this code checks and reports each hop as its head arrives. outcome() finally merges
 * refusals noted on the way with libcurl's own result.
 */
#include "Transfer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "CookieLines.h"
#include "CurlErrors.h"
#include "HandshakeTrust.h"
#include "RequestHeadCheck.h"
#include "TaskAccess.h"
#include "URLSessionEngine.h"
#include "platform/urlsession/ServerTrustPolicy.h"
#include "platform/urlsession/URLError.h"
#include "platform/urlsession/URLSessionDelegate.h"

namespace platform::detail {

namespace {

// Given to libcurl as its limit and also counted in headEnded(); the two must agree, or hops would
// be reported that libcurl does not make.
constexpr long kMaximumRedirects = 16;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// "HTTP/1.1 200 OK", "HTTP/2 404": the status code.
std::optional<int> statusOf(std::string_view line) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(space + 1);
    int code = 0;
    // Parsing stops at the first character that is no digit: for "HTTP/1.1 200 OK" the rest is
    // "200 OK", which gives 200. A line without a space or a number gives no status, which
    // headerLine() records as 0.
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), code);
    if (error != std::errc() || end == rest.data()) {
        return std::nullopt;
    }
    return code;
}

// 304 answers a conditional request and points nowhere else. The caller also requires a Location
// field.
bool followsRedirect(int status) { return status >= 300 && status < 400 && status != 304; }

// libcurl takes any count other than the one it passed as a failure, so returning 0 aborts the
// transfer before a refused redirect is followed.
size_t onHeader(char* buffer, size_t size, size_t count, void* context) {
    const bool goOn = static_cast<Transfer*>(context)->headerLine(std::string_view(buffer, size * count));
    return goOn ? size * count : 0;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
    static_cast<Transfer*>(context)->bodyBytes(data, size * count);
    return size * count;
}

// A return of 0 lets the transfer go on; any upload counts are handed on, the download counts are
// ignored.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploadNow) {
    static_cast<Transfer*>(context)->progress(uploadTotal, uploadNow);
    return 0;
}

}  // namespace

// Members are initialised in the order they are declared, so task must stay ahead of
// deliversToDelegate and currentURL: both read it after ownTask has been moved from. A task with a
// completion handler gets its body collected even when the session has a delegate.
Transfer::Transfer(URLSessionEngine& owner, std::shared_ptr<URLSessionTask> ownTask)
    : engine(owner),
      task(std::move(ownTask)),
      easy(curl_easy_init()),
      deliversToDelegate(owner.hasDelegate() && !URLSessionTask::Access::hasCompletionHandler(*task)),
      currentURL(task->originalRequest().url()) {}

Transfer::~Transfer() {
    if (easy != nullptr) {
        curl_easy_cleanup(easy);
    }
    // libcurl uses the list without copying it, so it may go only after the easy handle.
    curl_slist_free_all(headerList);
}

// Transfers with equal keys may share a pool. A policy whose own key is "standard" gives
// "policy:standard" and so stays out of the pool for requests without a policy.
std::string Transfer::poolKey() const {
    const auto& policy = task->originalRequest().serverTrustPolicy();
    // The prefix keeps a policy's key apart from the pool of requests without one.
    return policy ? "policy:" + policy->poolKey() : "standard";
}

// Checks come before options: a request with a faulty head or a forbidden target is turned away
// before libcurl has been told anything about it.
std::optional<Error> Transfer::configure(CURLSH* pool) {
    if (easy == nullptr || pool == nullptr) {
        return makeURLError(URLErrorUnknown);
    }
    const URLRequest& request = task->originalRequest();
    const URL& url = request.url();
    const bool secure = url.scheme() == "https";
    if (auto fault = requestHeadFault(request)) {
        return fault;
    }
    // There is no previous hop yet, so just the rule that a pinned host needs https can apply
    // here.
    if (auto fault = hopFault(nullptr, url)) {
        return fault;
    }

    // The first option that fails sticks and the later ones are skipped, so one check after a
    // group of options is enough.
    CURLcode status = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (status == CURLE_OK) {
            status = curl_easy_setopt(easy, option, value);
        }
    };
    set(CURLOPT_PRIVATE, static_cast<void*>(this));
    set(CURLOPT_URL, url.absoluteString().c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Never from https to plain http: the request's headers would travel in the clear.
    set(CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaximumRedirects);
    set(CURLOPT_UNRESTRICTED_AUTH, 0L);
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_SHARE, pool);
    set(CURLOPT_ACCEPT_ENCODING, "");
    // Neither takes a pooled connection nor leaves one behind, and a DNS cache time of 0 has the
    // host name resolved again.
    if (request.usesFreshConnection()) {
        set(CURLOPT_FRESH_CONNECT, 1L);
        set(CURLOPT_FORBID_REUSE, 1L);
        set(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    }

    // An idle time-out: connecting, then at least one byte a second.
    const double seconds = std::max(request.timeoutInterval().count(), 0.001);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(seconds * 1000.0)));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(seconds))));

    // An upload task takes its body from the task, other kinds from the request. libcurl keeps the
    // pointer given as CURLOPT_POSTFIELDS rather than a copy, so these bytes must stay alive and
    // unchanged until the transfer is over.
    const std::optional<std::vector<std::uint8_t>>& uploadBody =
        task->kind() == URLSessionTask::Kind::upload ? URLSessionTask::Access::uploadBody(*task)
                                                     : request.httpBody();
    const std::string& method = request.httpMethod();
    // HEAD comes first, so a body set on a HEAD request is not sent.
    if (method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (uploadBody || method == "POST") {
        static const char empty = 0;
        const char* data =
            uploadBody && !uploadBody->empty() ? reinterpret_cast<const char*>(uploadBody->data()) : &empty;
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(uploadBody ? uploadBody->size() : 0));
        set(CURLOPT_POSTFIELDS, data);
        // Setting post fields makes libcurl send a POST; the custom request only replaces the
        // verb. A PUT with 10 bytes thus goes out as PUT with those 10 bytes.
        if (method != "POST") {
            set(CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    } else if (method != "GET") {
        set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    for (const auto& field : request.allHTTPHeaderFields().fields()) {
        // libcurl reads "Name:" with nothing after it as an order to leave that header out;
        // "Name;" is its form for sending the header with no value.
        const std::string line = field.value.empty() ? field.name + ";" : field.name + ": " + field.value;
        headerList = curl_slist_append(headerList, line.c_str());
    }
    if (!request.allHTTPHeaderFields().contains("Expect")) {
        // No 100-continue round trip before a body.
        headerList = curl_slist_append(headerList, "Expect:");
    }
    set(CURLOPT_HTTPHEADER, headerList);

    set(CURLOPT_HEADERFUNCTION, &onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_WRITEFUNCTION, &onBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_XFERINFOFUNCTION, &onProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    set(CURLOPT_NOPROGRESS, 0L);

    if (engine.shouldSetCookies() && engine.cookieStorage()) {
        set(CURLOPT_COOKIEFILE, "");
        // Kept as the starting point that storeCookies() later hands to the jar together with the
        // cookies left at the end.
        cookiesBefore = engine.cookieStorage()->cookies();
        for (const auto& cookie : cookiesBefore) {
            set(CURLOPT_COOKIELIST, cookieLine(cookie).c_str());
        }
    }
    // Nothing has been connected yet, so there is no system error to pass along. Past this point
    // status is CURLE_OK, and the check after the TLS options sees only their failures.
    if (status != CURLE_OK) {
        return makeURLError(urlErrorCode(status, 0));
    }

    if (secure) {
        // An https request without anchors fails here; plain http goes on, as it has no
        // certificate to judge.
        if (!engine.anchors()) {
            return makeURLError(URLErrorSecureConnectionFailed);
        }
        // Trust is decided in the handshake against the session's anchors (HandshakeTrust), in
        // place of OpenSSL's own check. libcurl would read the whole CA file into every new
        // connection's context for nothing: its CA cache is off once a context callback is set.
        // Without a file, a handshake that somehow skipped the callback would trust nothing.
        set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        set(CURLOPT_SSL_CTX_FUNCTION, &installHandshakeTrust);
        set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(this));
        if (status != CURLE_OK) {
            // Only the OpenSSL build of libcurl can decide trust inside the handshake.
            return makeURLError(URLErrorSecureConnectionFailed);
        }
    }
    return std::nullopt;
}

// Receives one line at a time, including the blank line that closes a head. False ends the
// transfer.
bool Transfer::headerLine(std::string_view raw) {
    if (raw.starts_with("HTTP/")) {
        // One transfer can bring several heads, such as a 302 followed by a 200. Each status line
        // starts over, and clearing skippingBody lets the body after a redirect through again.
        status = statusOf(trimmed(raw)).value_or(0);
        fields.clear();
        headDone = false;
        skippingBody = false;
        return true;
    }
    if (headDone) {
        return true;  // trailers
    }
    const std::string_view line = trimmed(raw);
    if (line.empty()) {
        return headEnded();
    }
    // Looks at the raw line because trimming has already taken the leading blank away. "X-A: 1"
    // followed by " 2" becomes the value "1 2"; with no field before it, the line is read as a
    // field of its own.
    if ((raw.front() == ' ' || raw.front() == '\t') && !fields.empty()) {
        // An obsolete folded line continues the previous field.
        fields.back().value += " ";
        fields.back().value += line;
        return true;
    }
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        fields.push_back(
            {std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1)))});
    }
    return true;
}

bool Transfer::headEnded() {
    // headDone stays false here, and the next status line clears the interim fields.
    if (status >= 100 && status < 200) {
        return true;  // an interim answer; the real head follows
    }
    headDone = true;
    HTTPHeaders headers;
    for (auto& field : fields) {
        headers.add(std::move(field.name), std::move(field.value));
    }
    fields.clear();
    const auto location = headers.value("Location");
    if (followsRedirect(status) && location) {
        // Location may be relative, so it is resolved against the hop that sent it. A target that
        // does not parse makes this head the final response.
        const auto target = currentURL.resolving(*location);
        if (target) {
            // Checked before the redirect limit and before any state changes. The fault is stored
            // because libcurl will report just an aborted transfer; outcome() returns the stored
            // one.
            refusedRedirect = hopFault(&currentURL, *target);
            if (refusedRedirect) {
                return false;
            }
        }
        // With 16 redirects followed, a seventeenth is not reported as a hop; its head is recorded
        // as the final response.
        if (target && redirects < kMaximumRedirects) {
            ++redirects;
            skippingBody = true;
            HTTPURLResponse response(currentURL, status, headers);
            URLRequest next = task->originalRequest();
            next.setURL(*target);
            const std::string& method = next.httpMethod();
            // Shapes the request shown to the delegate. A POST answered with 302 becomes a GET
            // without a body, while a PUT answered with 302, or a POST answered with 307, keeps
            // its method and body.
            if ((status == 303 && method != "HEAD") ||
                ((status == 301 || status == 302) && method == "POST")) {
                next.setHTTPMethod("GET");
                next.setHTTPBody(std::nullopt);
            }
            // Becomes the base for the next relative Location and the origin for the next
            // hopFault() check.
            currentURL = *target;
            URLSessionTask::Access::setCurrentURL(*task, *target);
            // Posted for tasks with a completion handler too, as deliversToDelegate is not
            // consulted. The closure owns what it uses and does not touch this Transfer, which may
            // be gone when it runs.
            engine.postDelegate(
                [task = task, response = std::move(response), next = std::move(next)](
                    const std::shared_ptr<URLSession>& session, URLSessionDelegate& delegate) {
                    delegate.willPerformHTTPRedirection(session, task, response, next);
                });
            return true;
        }
    }
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    // Parsed at once, since the text belongs to the easy handle. currentURL stands in when libcurl
    // gives none or it does not parse.
    std::optional<URL> url = effective != nullptr ? URL::parse(effective) : std::nullopt;
    HTTPURLResponse response(url.value_or(currentURL), status, std::move(headers));
    hasFinalResponse = true;
    // The task must get its copy before the closure below moves the response away.
    URLSessionTask::Access::setResponse(*task, response);
    if (deliversToDelegate) {
        engine.postDelegate([task = task, response = std::move(response)](
                                const std::shared_ptr<URLSession>& session, URLSessionDelegate& delegate) {
            delegate.didReceiveResponse(session, task, response,
                                        [task](URLSessionResponseDisposition disposition) {
                                            // Only cancel has an effect; another answer leaves the
                                            // transfer as it is.
                                            if (disposition == URLSessionResponseDisposition::cancel) {
                                                task->cancel();
                                            }
                                        });
        });
    }
    return true;
}

void Transfer::bodyBytes(const char* data, std::size_t size) {
    if (skippingBody || size == 0) {
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    // libcurl's buffer is valid only during the callback, so the delegate's chunk is a copy.
    // Without delivery to a delegate, the bytes collect in body instead.
    if (deliversToDelegate) {
        engine.postDelegate([task = task, chunk = std::vector<std::uint8_t>(bytes, bytes + size)](
                                const std::shared_ptr<URLSession>& session, URLSessionDelegate& delegate) {
            delegate.didReceiveData(session, task, chunk);
        });
        return;
    }
    body.insert(body.end(), bytes, bytes + size);
}

// Turns libcurl's running total into steps. Totals of 100 and then 250 report 100 and 150; if a
// redirect restarts the count at 40, the next step is 40. Repeated calls with no new bytes, or
// with no known total, report nothing.
void Transfer::progress(curl_off_t uploadTotal, curl_off_t uploadNow) {
    if (uploadNow < uploadReported) {
        uploadReported = 0;  // a redirect sends the body again
    }
    if (uploadTotal <= 0 || uploadNow <= uploadReported) {
        return;
    }
    const std::int64_t sent = uploadNow - uploadReported;
    uploadReported = uploadNow;
    engine.postDelegate([task = task, sent, now = static_cast<std::int64_t>(uploadNow),
                         total = static_cast<std::int64_t>(uploadTotal)](
                            const std::shared_ptr<URLSession>& session, URLSessionDelegate& delegate) {
        delegate.didSendBodyData(session, task, sent, now, total);
    });
}

std::optional<Error> Transfer::hopFault(const URL* from, const URL& target) const {
    if (from != nullptr && from->scheme() == "https" && target.scheme() == "http") {
        // Never from https to plain http: the request's headers would travel in the clear.
        return makeURLError(URLErrorUnsupportedURL);
    }
    const auto& policy = task->originalRequest().serverTrustPolicy();
    if (!policy) {
        return std::nullopt;
    }
    // Applies to the first request as well as to redirects.
    if (policy->pins(target.host()) && target.scheme() != "https") {
        return makeURLError(URLErrorAppTransportSecurityRequiresSecureConnection);
    }
    // Moving between two pinned hosts is allowed, and so is going from an unpinned host to a
    // pinned one; only leaving the pinned set is refused.
    if (from != nullptr && policy->pins(from->host()) && !policy->pins(target.host())) {
        return makeURLError(URLErrorCancelled,
                            "A redirect from a pinned host to a host that is not pinned was not followed.");
    }
    return std::nullopt;
}

// The order matters: a refused redirect or certificate also makes libcurl fail, but with a general
// code that would hide the reason.
std::optional<Error> Transfer::outcome(CURLcode result) const {
    if (refusedRedirect) {
        return refusedRedirect;
    }
    switch (trust->verdict) {
        case TrustOutcome::Verdict::refused:
            return makeURLError(URLErrorCancelled);
        case TrustOutcome::Verdict::untrusted:
            return makeURLError(URLErrorServerCertificateUntrusted);
        // Undecided and accepted both leave the answer to libcurl's result; configure() installs
        // the handshake hook for https only.
        default:
            break;
    }
    if (result == CURLE_OK) {
        return std::nullopt;
    }
    long osErrno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    return makeURLError(urlErrorCode(result, osErrno));
}

void Transfer::storeCookies() {
    if (!engine.shouldSetCookies() || !engine.cookieStorage()) {
        return;
    }
    curl_slist* list = nullptr;
    // On failure the jar is left alone. A null list with CURLE_OK means no cookies remain, and
    // merge() still runs so that removals can reach the jar.
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) {
        return;
    }
    std::vector<HTTPCookie> after;
    for (curl_slist* item = list; item != nullptr; item = item->next) {
        if (auto cookie = cookieFromLine(item->data)) {
            after.push_back(std::move(*cookie));
        }
    }
    // libcurl hands this list over to the caller, who must free it.
    curl_slist_free_all(list);
    engine.cookieStorage()->merge(cookiesBefore, after);
}

}  // namespace platform::detail
