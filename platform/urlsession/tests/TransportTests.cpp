/*
 * Drives URLSession end to end against HTTP and TLS servers that live inside the test, and checks
 * both what the client reports and what the server saw. A typical test registers a route, creates
 * a task, resumes it, then blocks in CompletionProbe::await() or on one of RecordingDelegate's
 * recorders until the outcome arrives from another thread. Results are asserted after that wait,
 * since they are not settled before it. Request counts on the server prove the negative cases,
 * where something must not have been sent. The last test looks at process exit instead, from a
 * child process.
 */
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include "RecordingDelegate.h"
#include "TransportProbes.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/urlsession/URLSession.h"
#include "testbed/HttpTestServer.h"
#include "testbed/TestCertificateAuthority.h"
#include "testbed/TlsTestServer.h"
#include "testbed/WaitFor.h"

namespace urlsession_tests {
namespace {

using platform::DispatchQueue;
using platform::URLSession;
using platform::URLSessionConfiguration;
using testbed::HttpTestServer;
using testbed::RecordedRequest;
using testbed::TestResponse;

// Each call builds a new session from a new ephemeral configuration, so two of them share no
// cookies. The cookie test depends on that.
std::shared_ptr<URLSession> plainSession() {
    return URLSession::create(URLSessionConfiguration::ephemeral());
}

TEST(Transport, DeliversBodyStatusAndHeadersOnThePoolNeverOnTheCallersThread) {
    HttpTestServer server;
    // The reply folds the method, the body and the X-Token field into one string, so a single
    // comparison with "POST hi secret-1" proves that all three arrived.
    server.on("POST", "/echo", [](const RecordedRequest& request) {
        return TestResponse{
            .status = 201,
            .headers = {{"X-Request-Id", "abc"}, {"refresh-time", "30"}, {"Content-Type", "text/plain"}},
            .body =
                request.method + " " + request.body + " " + request.header("X-Token").value_or("missing")};
    });
    auto session = plainSession();
    auto request = requestFor(server.url("/echo"));
    request.setHTTPMethod("POST");
    request.setValue("secret-1", "X-Token");
    request.setHTTPBody(std::vector<std::uint8_t>{'h', 'i'});
    CompletionProbe probe;
    auto task = session->dataTask(request, probe.handler());
    // A task starts out suspended, so this state can be checked without racing the transfer;
    // resume() is what sets it going.
    EXPECT_EQ(task->state(), platform::URLSessionTaskState::suspended);
    task->resume();
    const auto outcome = probe.await();

    // The streamed message is evaluated only when the assertion fails, so the error is
    // dereferenced only when there is one.
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    EXPECT_EQ(text(outcome.data), "POST hi secret-1");
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode(), 201);
    EXPECT_EQ(outcome.response->url().absoluteString(), server.url("/echo"));
    EXPECT_NE(outcome.thread, std::this_thread::get_id());
    // Read straight after the handler reported, so the task has to be marked completed before its
    // handler runs, not afterwards.
    EXPECT_EQ(task->state(), platform::URLSessionTaskState::completed);
    EXPECT_TRUE(task->response().has_value());
    EXPECT_NE(task->taskIdentifier(), 0u);
}

TEST(Transport, HeaderNamesKeepTheirCaseAndLookupIgnoresIt) {
    HttpTestServer server;
    server.on("GET", "/headers", [](const RecordedRequest&) {
        // The last two names differ only in case. They count as one field on lookup, although they
        // arrive as two.
        return TestResponse{.headers = {{"Date", "Tue, 01 Jul 2025 10:00:00 GMT"},
                                        {"refresh-time", "30"},
                                        {"X-Mixed-Case", "one"},
                                        {"x-mixed-case", "two"}}};
    });
    auto session = plainSession();
    CompletionProbe probe;
    session->dataTask(requestFor(server.url("/headers")), probe.handler())->resume();
    const auto outcome = probe.await();
    ASSERT_TRUE(outcome.response);
    const auto& headers = outcome.response->allHeaderFields();

    // The stored names are gathered as they are, because value() ignores case and could not show
    // whether the spelling survived.
    std::vector<std::string> names;
    for (const auto& field : headers.fields()) {
        names.push_back(field.name);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "Date"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "refresh-time"), names.end());
    EXPECT_EQ(headers.value("DATE"), "Tue, 01 Jul 2025 10:00:00 GMT");
    EXPECT_EQ(headers.value("Refresh-Time"), "30");
    // Repeated fields are joined in the order of arrival with a comma and a space: "one" and then
    // "two" gives "one, two".
    EXPECT_EQ(headers.value("X-MIXED-CASE"), "one, two");
    EXPECT_FALSE(headers.value("Absent"));
}

TEST(Transport, ChunksReachTheDelegateInOrderAndALostConnectionEndsTheTask) {
    HttpTestServer server;
    // Gate between client and server: the delegate opens it at the first chunk, and the server
    // waits on it before sending the second. The future is shared because the route handler and
    // the beforeChunk hook each keep a copy.
    std::promise<void> firstSeen;
    auto firstSeenFuture = firstSeen.get_future().share();
    server.on("GET", "/chunks", [firstSeenFuture](const RecordedRequest&) {
        TestResponse response;
        response.chunks = {"first-", "second"};
        // The connection ends after the second chunk without a proper end of the body, which the
        // client has to report as a lost connection.
        response.dropAfterChunks = true;
        // The second chunk waits until the client has the first, so they arrive apart.
        response.beforeChunk = [firstSeenFuture](std::size_t index) {
            // Index 0 goes out at once; index 1 blocks until the gate opens. The bounded wait
            // keeps a client that never reports the first chunk from holding the server for good.
            if (index == 1) {
                firstSeenFuture.wait_for(kWait);
            }
        };
        return response;
    });
    auto delegate = std::make_shared<RecordingDelegate>();
    // Setting a promise twice throws, so the flag lets the gate open one time even if a count of 1
    // were seen again.
    std::once_flag once;
    delegate->onData = [&](std::size_t count) {
        if (count == 1) {
            std::call_once(once, [&] { firstSeen.set_value(); });
        }
    };
    // A concurrent delegate queue: the session must still keep the callbacks in order.
    auto session =
        URLSession::create(URLSessionConfiguration::ephemeral(), delegate, DispatchQueue::global());
    auto task = session->dataTask(requestFor(server.url("/chunks")));
    task->resume();

    // Completion is the last callback of a task, so once it is recorded the chunks and responses
    // below can be read as final.
    ASSERT_TRUE(delegate->completions.waitForCount(1, kWait));
    const auto chunks = delegate->chunks.values();
    ASSERT_EQ(chunks.size(), 2u);
    // Each record pairs the task's identifier with the text, so this checks the sender as well as
    // the order.
    EXPECT_EQ(chunks[0], std::make_pair(task->taskIdentifier(), std::string("first-")));
    EXPECT_EQ(chunks[1], std::make_pair(task->taskIdentifier(), std::string("second")));
    EXPECT_EQ(delegate->responses.values(), std::vector<int>{200});
    const auto completions = delegate->completions.values();
    ASSERT_EQ(completions.size(), 1u);
    // The task fails although both chunks were delivered: data already handed to the delegate is
    // not taken back when the connection is lost.
    EXPECT_EQ(codeOf(completions[0].second), platform::URLErrorNetworkConnectionLost);
}

TEST(Transport, CancelReturnsAtOnceAndTheCancellationArrivesLaterOnThePool) {
    HttpTestServer server;
    server.on("GET", "/hang", [](const RecordedRequest&) { return TestResponse{.hang = true}; });
    auto session = plainSession();

    std::mutex callerMutex;
    std::atomic<int> calls{0};
    std::promise<std::optional<platform::Error>> result;
    auto task = session->dataTask(requestFor(server.url("/hang")),
                                  [&](auto, auto, std::optional<platform::Error> error) {
                                      // Taken while cancel() runs: a handler called from inside
                                      // cancel() would deadlock here.
                                      std::lock_guard lock(callerMutex);
                                      // Only the first call may set the promise, as a second
                                      // set_value() would throw inside the handler. Further calls
                                      // still raise the counter, which is checked at the end.
                                      if (++calls == 1) {
                                          result.set_value(error);
                                      }
                                  });
    task->resume();
    // Waits until the server holds the request, so that cancel() meets a transfer that is really
    // under way and not one still being set up.
    ASSERT_TRUE(server.waitForRequests(1));
    {
        // The lock covers both cancel() calls and the check after them. A handler that arrives
        // meanwhile on another thread stops at this mutex before it counts, so 0 is certain here
        // unless cancel() had run the handler itself.
        std::lock_guard lock(callerMutex);
        task->cancel();
        task->cancel();
        EXPECT_EQ(calls.load(), 0);
    }
    // Taking the future this late is fine even if the handler has already run, because the promise
    // keeps the value until it is fetched.
    auto future = result.get_future();
    ASSERT_EQ(future.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(codeOf(future.get()), platform::URLErrorCancelled);
    EXPECT_EQ(task->state(), platform::URLSessionTaskState::completed);
    EXPECT_EQ(codeOf(task->error()), platform::URLErrorCancelled);

    // A later cancel changes nothing; a task cancelled before it started ends once too.
    task->cancel();
    // This task is cancelled before resume(), so it must end with the same error without a
    // request. That is why the server's count stays at 1 below.
    CompletionProbe never;
    auto unstarted = session->dataTask(requestFor(server.url("/hang")), never.handler());
    unstarted->cancel();
    unstarted->resume();
    EXPECT_EQ(codeOf(never.await().error), platform::URLErrorCancelled);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(never.calls(), 1);
    EXPECT_EQ(server.requestCount(), 1u);
}

// One row of the failure table. The URL is a function because the table is built before the server
// exists; it also puts off the choice of a closed port until the row runs.
struct FailureCase {
    const char* name;
    std::function<std::string(HttpTestServer&)> url;
    // Short only for the listener that never answers, where the timeout is the expected result.
    // The other rows get 10 seconds so that they fail for their own reason first.
    double timeoutSeconds;
    std::int64_t code;
};

TEST(Transport, FailuresMapToURLErrorCodes) {
    // Has to outlive the loop, as a row refers to it by reference and asks for its port when it
    // runs.
    SilentListener silent;
    const FailureCase cases[] = {
        {"closed loopback port",
         [](HttpTestServer&) { return "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/"; }, 10,
         platform::URLErrorCannotConnectToHost},
        {"accepted, never answered",
         [&](HttpTestServer&) { return "http://127.0.0.1:" + std::to_string(silent.port()) + "/"; }, 1,
         platform::URLErrorTimedOut},
        {"redirect loop", [](HttpTestServer& server) { return server.url("/loop"); }, 10,
         platform::URLErrorHTTPTooManyRedirects},
        {"not http", [](HttpTestServer&) { return std::string("ftp://127.0.0.1/file"); }, 10,
         platform::URLErrorUnsupportedURL},
        {"lost mid-body", [](HttpTestServer& server) { return server.url("/drop"); }, 10,
         platform::URLErrorNetworkConnectionLost},
    };
    HttpTestServer server;
    // The route redirects to itself, so the chain ends only when the client gives up.
    server.on("GET", "/loop", [](const RecordedRequest&) {
        return TestResponse{.status = 302, .headers = {{"Location", "/loop"}}};
    });
    // Sends part of a body and then drops the connection. Of the five rows only this one and the
    // loop reach the server, which makes the final count 17 for the loop plus 1 for this.
    server.on("GET", "/drop", [](const RecordedRequest&) {
        return TestResponse{.chunks = {"partial"}, .dropAfterChunks = true};
    });
    auto session = plainSession();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        CompletionProbe probe;
        session
            ->dataTask(requestFor(row.url(server), platform::URLRequest::Seconds(row.timeoutSeconds)),
                       probe.handler())
            ->resume();
        const auto outcome = probe.await();
        EXPECT_EQ(codeOf(outcome.error), row.code);
        // Holds for the row lost mid-body too: "partial" did arrive, but a failed task hands its
        // completion handler no data.
        EXPECT_FALSE(outcome.data);
    }
    // The loop was followed 16 times after the first request.
    EXPECT_EQ(server.requests().size(), 17u + 1u);
}

TEST(Transport, RedirectsAreFollowedAndEachHopIsPassedToTheDelegate) {
    HttpTestServer server;
    // A 303 turns the POST into a GET. The next route is registered for GET alone, so reaching it
    // proves the change of method. The target is relative and carries a query.
    server.on("POST", "/start", [](const RecordedRequest&) {
        return TestResponse{.status = 303, .headers = {{"Location", "/middle?step=2"}}};
    });
    // This hop uses an absolute target, unlike the first, so both forms of Location are covered.
    server.on("GET", "/middle", [target = server.url("/end")](const RecordedRequest&) {
        return TestResponse{.status = 307, .headers = {{"Location", target}}};
    });
    server.on("GET", "/end", [](const RecordedRequest& request) {
        // Echoes the Authorization field, to show that it survives both hops as long as the host
        // stays the same.
        return TestResponse{.body = "arrived " + request.header("Authorization").value_or("none")};
    });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::create(URLSessionConfiguration::ephemeral(), delegate);
    auto request = requestFor(server.url("/start"));
    request.setHTTPMethod("POST");
    request.setHTTPBody(std::vector<std::uint8_t>{'x'});
    request.setValue("Bearer same-host", "Authorization");
    CompletionProbe probe;
    auto task = session->dataTask(request, probe.handler());
    task->resume();
    const auto outcome = probe.await();

    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(text(outcome.data), "arrived Bearer same-host");
    EXPECT_EQ(outcome.response->url().absoluteString(), server.url("/end"));
    EXPECT_EQ(task->currentURL().absoluteString(), server.url("/end"));
    // The probe and the delegate record separately, so this waits for both hops and does not
    // assume that they were in before the handler ran.
    ASSERT_TRUE(delegate->redirects.waitForCount(2, kWait));
    const auto redirects = delegate->redirects.values();
    ASSERT_EQ(redirects.size(), 2u);
    EXPECT_EQ(redirects[0].from, server.url("/start"));
    EXPECT_EQ(redirects[0].status, 303);
    // The server sent only "/middle?step=2"; the delegate gets it already resolved against the URL
    // of the hop.
    EXPECT_EQ(redirects[0].to, server.url("/middle?step=2"));
    EXPECT_EQ(redirects[1].from, server.url("/middle?step=2"));
    EXPECT_EQ(redirects[1].to, server.url("/end"));
    // A task with a completion handler reports its outcome there, not to the delegate.
    EXPECT_EQ(delegate->completions.count(), 0u);
    EXPECT_EQ(delegate->chunks.count(), 0u);
}

TEST(Transport, ARedirectFromHttpsToPlainHttpIsRefused) {
    testbed::TestCertificateAuthority authority;
    testbed::TlsTestServer secure(authority);
    HttpTestServer plain;
    // A working route on purpose: if the redirect were followed, it would succeed and show up as a
    // request on the plain server.
    plain.on("GET", "/clear", [](const RecordedRequest&) { return TestResponse{.body = "leaked"}; });
    secure.on("GET", "/down", [target = plain.url("/clear")](const RecordedRequest&) {
        return TestResponse{.status = 302, .headers = {{"Location", target}}};
    });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto configuration = URLSessionConfiguration::ephemeral();
    // The test's own root signs the server's certificate, so the session has to be told to trust
    // it. Otherwise the handshake would fail before any redirect was seen.
    configuration.setTrustAnchorFile(authority.root().pemPath.string());
    auto session = URLSession::create(configuration, delegate);
    auto request = requestFor(secure.url("/down"));
    request.setValue("Bearer token", "Authorization");
    CompletionProbe probe;
    session->dataTask(request, probe.handler())->resume();

    EXPECT_EQ(codeOf(probe.await().error), platform::URLErrorUnsupportedURL);
    // The three counts place the refusal: after the secure server answered, before the delegate
    // was told of a hop, and before anything, the Authorization field included, went out in clear
    // text.
    EXPECT_EQ(secure.requestCount(), 1u);
    EXPECT_EQ(plain.requestCount(), 0u);
    EXPECT_EQ(delegate->redirects.count(), 0u);
}

// A method or header field that would split the request head never reaches the server.
TEST(Transport, ARequestHeadThatWouldSplitIsRefusedBeforeAnyByte) {
    // The defaults describe a valid request, and each bad row overrides a single member, so a
    // refusal can be traced to that member alone.
    struct Row {
        const char* name;
        std::string method = "GET";
        std::string fieldName = "X-Token";
        std::string fieldValue = "secret";
        bool sent = false;
    };
    // Strings with a NUL inside give their length, 7 for "sec", NUL, "ret" and 4 for "GE", NUL,
    // "T"; without it the constructor would stop at the NUL and the row would test a harmless
    // string.
    const Row rows[] = {
        {.name = "a well-formed request", .sent = true},
        {.name = "CR LF in a value", .fieldValue = "secret\r\nX-Injected: 1"},
        {.name = "LF alone in a value", .fieldValue = "secret\nX-Injected: 1"},
        {.name = "CR alone in a value", .fieldValue = "secret\r"},
        {.name = "NUL in a value", .fieldValue = std::string("sec\0ret", 7)},
        {.name = "CR LF in a name", .fieldName = "X-Token\r\nX-Injected"},
        {.name = "a colon in a name", .fieldName = "X-Injected: 1\r\nX-Token"},
        {.name = "a space in a name", .fieldName = "X Token"},
        {.name = "an empty name", .fieldName = ""},
        {.name = "CR LF in the method", .method = "GET / HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET"},
        {.name = "a space in the method", .method = "GET /other"},
        {.name = "NUL in the method", .method = std::string("GE\0T", 4)},
        {.name = "an empty method", .method = ""},
    };
    HttpTestServer server;
    server.on("GET", "/head", [](const RecordedRequest&) { return TestResponse{.body = "ok"}; });
    auto session = plainSession();
    // Number of requests the server should have seen so far. It rises only for the well-formed
    // row, so after the first row it stays at 1.
    std::size_t sent = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto request = requestFor(server.url("/head"));
        // The setters report nothing about bad text; the refusal shows up later as the error of
        // the task.
        request.setHTTPMethod(row.method);
        request.addValue(row.fieldValue, row.fieldName);
        CompletionProbe probe;
        session->dataTask(request, probe.handler())->resume();
        const auto outcome = probe.await();
        if (row.sent) {
            ++sent;
            EXPECT_FALSE(outcome.error);
            ASSERT_TRUE(outcome.response);
            EXPECT_EQ(outcome.response->statusCode(), 200);
        } else {
            EXPECT_EQ(codeOf(outcome.error), platform::URLErrorBadURL);
            ASSERT_TRUE(outcome.error);
            // The error text must not repeat the value of a field, because such a value can be a
            // credential and error texts tend to end up in logs.
            EXPECT_EQ(outcome.error->description().find("secret"), std::string::npos);
        }
        EXPECT_EQ(server.requestCount(), sent);
    }
}

TEST(Transport, UploadProgressComesOnlyWithAKnownTotal) {
    HttpTestServer server;
    server.on("POST", "/upload", [](const RecordedRequest& request) {
        return TestResponse{.body = std::to_string(request.body.size())};
    });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::create(URLSessionConfiguration::ephemeral(), delegate);
    // 256 KiB, or 262144 bytes. The server answers with the size it received, so the reply has to
    // read "262144".
    const std::vector<std::uint8_t> body(256 * 1024, 0x5A);
    auto request = requestFor(server.url("/upload"));
    request.setHTTPMethod("POST");
    request.setValue("application/octet-stream", "Content-Type");
    auto task = session->uploadTask(request, body);
    EXPECT_EQ(task->kind(), platform::URLSessionTask::Kind::upload);
    task->resume();

    // The task has no completion handler, so its outcome goes to the delegate.
    ASSERT_TRUE(delegate->completions.waitForCount(1, kWait));
    EXPECT_FALSE(delegate->completions.values()[0].second);
    EXPECT_EQ(delegate->responses.values(), std::vector<int>{200});
    const auto progress = delegate->progress.values();
    ASSERT_FALSE(progress.empty());
    std::int64_t sum = 0;
    // Each step must report the full size as expected, a positive number of new bytes, and a total
    // equal to the sum so far. Steps of 65536 and 196608, for example, would have totals of 65536
    // and 262144.
    for (const auto& step : progress) {
        EXPECT_EQ(step.expected, static_cast<std::int64_t>(body.size()));
        EXPECT_GT(step.sent, 0);
        sum += step.sent;
        EXPECT_EQ(step.totalSent, sum);
    }
    EXPECT_EQ(progress.back().totalSent, static_cast<std::int64_t>(body.size()));
    const auto chunks = delegate->chunks.values();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].second, std::to_string(body.size()));
}

TEST(Transport, CookiesStayInTheSessionsJar) {
    HttpTestServer server;
    server.on("GET", "/set", [](const RecordedRequest&) {
        return TestResponse{.headers = {{"Set-Cookie", "visit=1; Path=/"}}};
    });
    server.on("GET", "/read", [](const RecordedRequest& request) {
        return TestResponse{.body = request.header("Cookie").value_or("none")};
    });
    auto first = plainSession();
    auto second = plainSession();
    // The handler points at the local probe, so await() must come before the return: it keeps the
    // probe alive until the handler has run.
    auto fetch = [&](const std::shared_ptr<URLSession>& session, const char* path) {
        CompletionProbe probe;
        session->dataTask(requestFor(server.url(path)), probe.handler())->resume();
        return text(probe.await().data);
    };
    fetch(first, "/set");
    EXPECT_EQ(fetch(first, "/read"), "visit=1");
    // The second session asks the same server and path but sends no Cookie field, so the cookie
    // belongs to the first session and not to the process.
    EXPECT_EQ(fetch(second, "/read"), "none");
    const auto cookies = first->configuration().httpCookieStorage()->cookies();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name, "visit");
    EXPECT_EQ(cookies[0].value, "1");
    EXPECT_TRUE(second->configuration().httpCookieStorage()->cookies().empty());
}

TEST(Transport, DroppingTheSessionEndsItsRunningTasksOnce) {
    HttpTestServer server;
    server.on("GET", "/hang", [](const RecordedRequest&) { return TestResponse{.hang = true}; });
    // Declared outside the block because the handler points at it and runs after the session has
    // been dropped.
    CompletionProbe probe;
    {
        auto session = plainSession();
        session->dataTask(requestFor(server.url("/hang")), probe.handler())->resume();
        // Without this wait the session could go away before the request was on its way, and the
        // test would not cover a running task.
        ASSERT_TRUE(server.waitForRequests(1));
    }
    // Dropping the last reference ends the task as cancel() would, with the same error code, and
    // the handler still runs one time.
    EXPECT_EQ(codeOf(probe.await().error), platform::URLErrorCancelled);
    EXPECT_EQ(probe.calls(), 1);
}

TEST(Transport, TheSharedSessionIsOneSessionWithoutDelegate) {
    auto shared = URLSession::shared();
    EXPECT_EQ(shared, URLSession::shared());
    EXPECT_EQ(shared->delegate(), nullptr);
    EXPECT_EQ(shared->configuration().kind(), URLSessionConfiguration::Kind::standard);
    // The calls above have already created the shared session, so changing its configuration now
    // must end the process. The check runs in a child process and matches the message on its error
    // output.
    EXPECT_DEATH(URLSession::setSharedConfigurationForTesting(URLSessionConfiguration::ephemeral()),
                 "shared URL session is in use");
}

// The sessions' workers still running (threads named "URLSession"; an ended one, returning, is
// named "URLSession-end").
int runningWorkers() {
    int count = 0;
    // Linux lists each thread of the process as a directory here, with the thread's name in
    // "comm". Names hold at most 15 characters, so "URLSession-end" with 14 is not cut and stays
    // distinct from "URLSession".
    for (const auto& thread : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream name(thread.path() / "comm");
        std::string line;
        // A thread may end between the listing and the read; the read then fails and the thread is
        // not counted.
        if (std::getline(name, line) && line == "URLSession") ++count;
    }
    return count;
}

// A session's worker runs detached and may still be in OpenSSL (ending its transfers, freeing its
// trust anchors) when the process exits: it has ended by the time OpenSSL's own clean-up runs.
TEST(TransportDeathTest, TheSessionsWorkersEndBeforeOpenSSLIsTornDownAtExit) {
    // The child's exit code names the result: 2 if no worker ever showed up, 3 if one was still
    // running when OpenSSL cleaned up, 1 if the exit hook did not decide, and 0 for success.
    // std::exit() does not destroy local objects, so the session's destructor plays no part and
    // the worker has to be ended by work done at exit. The hook uses _Exit() to fix the code on
    // the spot.
    EXPECT_EXIT(
        {
            const auto session = plainSession();
            if (!testbed::waitFor([] { return runningWorkers() == 1; })) std::_Exit(2);
            OPENSSL_atexit([] { std::_Exit(runningWorkers() == 0 ? 0 : 3); });
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace urlsession_tests
