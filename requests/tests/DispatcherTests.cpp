/*
 * Checks what DefaultDispatcher reports to its handlers, using a local HTTP server and a port that
 * refuses connections. The main test is a table: each row dispatches one route, its handlers store
 * what they got in an Outcome, and the test waits for the first call before comparing every field.
 * The second test covers the form whose error handler takes only an error, and a dispatch with
 * empty handlers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "testbed/ClosedPort.h"
#include "TestSupport.h"
#include "codrel/CodrelError.h"
#include "codrel/DataResponse.h"
#include "codrel/DefaultDispatcher.h"
#include "codrel/Dispatcher.h"
#include "codrel/ErrorShell.h"
#include "codrel/SessionFactory.h"
#include "platform/urlsession/URLError.h"
#include "testbed/HttpTestServer.h"
#include "testbed/WaitFor.h"

namespace codrel {
namespace {

using test::Model;
using test::TestRoute;
using Dispatcher = DefaultDispatcher<TestRoute>;
// The qualified name is the concept; the bare name is the alias above, which hides it in this
// namespace.
static_assert(codrel::Dispatcher<Dispatcher>);

// What the handlers of one dispatch saw.
struct Outcome {
    // Guards the fields below, because the handlers may write them on another thread while the
    // test polls.
    std::mutex mutex;
    int calls = 0;
    std::optional<std::string> value;
    std::optional<platform::Error> error;
    std::optional<ErrorShell> body;
    std::optional<HeaderFields> headers;

    // A later call overwrites the values of an earlier one; only the count shows that there were
    // two.
    void record(std::optional<std::string> v, std::optional<platform::Error> e, std::optional<ErrorShell> b,
                std::optional<HeaderFields> h) {
        std::lock_guard lock(mutex);
        ++calls;
        value = std::move(v);
        error = std::move(e);
        body = std::move(b);
        headers = std::move(h);
    }
    // Takes the lock itself, so it must not be called by code that already holds the mutex; the
    // checks after the wait read calls directly for that reason.
    int callCount() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

class DispatcherTest : public ::testing::Test {
protected:
    std::shared_ptr<Dispatcher> dispatcher(const std::string& base) {
        return Dispatcher::create(
            NetworkConfiguration::create(test::url(base), make(SessionFactory::shared), PinningMode::none()));
    }

    testbed::HttpTestServer server_;
};

// Which dispatch form a row uses: the one that decodes an envelope and an error body, or the one
// that hands over raw bytes.
enum class Form { errorBody, raw };

TEST_F(DispatcherTest, ResolvesEachTaskIntoOneHandlerCall) {
    server_.on("GET", "/empty-object",
               [](auto&) { return testbed::TestResponse{.status = 200, .body = "{}"}; });
    // A success without a body must reach the success handler with no value but with its headers,
    // not turn into a decoding error as the empty object does.
    server_.on("GET", "/no-body", [](auto&) {
        return testbed::TestResponse{.status = 200, .headers = {{"refresh-time", "30"}}};
    });
    server_.on("GET", "/unauthorized", [](auto&) {
        // The field is set as Date and looked up as date in its row, so header names must match
        // whatever their case.
        return testbed::TestResponse{.status = 401,
                                     .headers = {{"Date", "today"}},
                                     .body = R"({"errors":[{"message":"expired","code":4}]})"};
    });
    server_.on("GET", "/model", [](auto&) {
        return testbed::TestResponse{.status = 200, .body = R"({"success":false,"data":{"name":"x"}})"};
    });
    server_.on("GET", "/raw", [](auto&) { return testbed::TestResponse{.status = 200, .body = "not json"}; });
    server_.on("GET", "/fails", [](auto&) { return testbed::TestResponse{.status = 500, .body = "{}"}; });
    // Nothing accepts on this port, so the request ends in a transport error and there is no
    // response to check.
    const std::string refused = "http://127.0.0.1:" + std::to_string(testbed::closedLoopbackPort()) + "/";

    // A row names only what differs from the defaults. An expectation left empty is still
    // compared: the handler must not have received that item.
    struct Row {
        std::string name;
        Form form = Form::errorBody;
        std::string base;
        test::RouteFields route = {};
        bool taskReturned = true;
        std::optional<std::string> value = std::nullopt;
        std::optional<CodrelError::Kind> codrelError = std::nullopt;
        std::optional<HTTPStatusCode> status = std::nullopt;
        std::optional<std::int64_t> urlError = std::nullopt;
        bool body = false;
        // A header field the handler must see; none: the handler gets no header fields.
        std::optional<std::string> header = std::nullopt;
    };
    // The first row's query is three million 0xFF bytes, a value that never occurs in valid UTF-8.
    // It must fail as a malformed URL with no task made.
    const Row cases[] = {
        {.name = "a query that cannot be added",
         .base = server_.url(),
         .route = {.routePath = "x", .query = TextDictionary{{"q", std::string(3'000'000, '\xFF')}}},
         .taskReturned = false,
         .codrelError = CodrelError::Kind::malformedURL},
        {.name = "a body without data",
         .base = server_.url(),
         .route = {.routePath = "empty-object"},
         .codrelError = CodrelError::Kind::decodeError,
         .header = "Content-Length"},
        {.name = "no body",
         .base = server_.url(),
         .route = {.routePath = "no-body"},
         .header = "refresh-time"},
        {.name = "an envelope",
         .base = server_.url(),
         .route = {.routePath = "model"},
         .value = "x",
         .header = "Content-Length"},
        {.name = "an error body",
         .base = server_.url(),
         .route = {.routePath = "unauthorized"},
         .codrelError = CodrelError::Kind::withStatus,
         .status = HTTPStatusCode::unauthorized,
         .body = true,
         .header = "date"},
        {.name = "a refused connection", .base = refused, .urlError = platform::URLErrorCannotConnectToHost},
        {.name = "raw bytes",
         .form = Form::raw,
         .base = server_.url(),
         .route = {.routePath = "raw"},
         .value = "not json",
         .header = "Content-Length"},
        {.name = "raw server error",
         .form = Form::raw,
         .base = server_.url(),
         .route = {.routePath = "fails"},
         .codrelError = CodrelError::Kind::withStatus,
         .status = HTTPStatusCode::internalServerError},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Shared with the handlers, so the object outlives this pass of the loop if a call arrives
        // late or a failed assertion leaves the test.
        auto outcome = std::make_shared<Outcome>();
        const auto target = dispatcher(row.base);
        std::shared_ptr<platform::URLSessionTask> task;
        if (row.form == Form::errorBody) {
            task = target->dispatch<DataResponse<Model>, ErrorShell>(
                TestRoute(row.route),
                [outcome](std::optional<DataResponse<Model>> response, HeaderFields headers) {
                    // An empty response is recorded as no value, which keeps it apart from a model
                    // with an empty name.
                    outcome->record(response ? std::optional(response->data.name) : std::nullopt,
                                    std::nullopt, std::nullopt, std::move(headers));
                },
                [outcome](platform::Error error, std::optional<ErrorShell> body,
                          std::optional<HeaderFields> headers) {
                    outcome->record(std::nullopt, std::move(error), std::move(body), std::move(headers));
                });
        } else {
            task = target->dispatch(
                TestRoute(row.route),
                RawSuccessHandler([outcome](std::optional<Bytes> bytes, HeaderFields headers) {
                    outcome->record(
                        bytes ? std::optional(std::string(bytes->begin(), bytes->end())) : std::nullopt,
                        std::nullopt, std::nullopt, std::move(headers));
                }),
                [outcome](platform::Error error) {
                    // This form passes neither error body nor headers, which is why the raw server
                    // error row expects no header although the server answered.
                    outcome->record(std::nullopt, error, std::nullopt, std::nullopt);
                });
        }
        EXPECT_EQ(task != nullptr, row.taskReturned);
        if (!row.taskReturned) {
            // Without a task there is nothing to wait for, so the error must already have been
            // reported on the calling thread's way back.
            EXPECT_EQ(outcome->callCount(), 1) << "not reported before dispatch returned";
        }
        // A failed wait ends the test here, since the comparisons below need a recorded outcome.
        ASSERT_TRUE(testbed::waitFor([&] { return outcome->callCount() > 0; }));
        // Held to the end of the pass, because the fields are read directly from here on.
        std::lock_guard lock(outcome->mutex);
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->value, row.value);
        // Null both without an error and for an error of another kind, so the refused connection
        // compares as empty here and is checked by domain and code below.
        const auto* codrelError = outcome->error ? outcome->error->as<CodrelError>() : nullptr;
        EXPECT_EQ(codrelError ? std::optional(codrelError->kind()) : std::nullopt, row.codrelError);
        if (codrelError) {
            // The status is filled only for withStatus; the decoding and URL errors must leave it
            // empty.
            EXPECT_EQ(codrelError->status(), row.status);
        }
        if (row.urlError) {
            ASSERT_TRUE(outcome->error.has_value());
            EXPECT_TRUE(outcome->error->is(platform::kURLErrorDomain, *row.urlError))
                << outcome->error->description();
        }
        EXPECT_EQ(outcome->body.has_value(), row.body);
        if (row.body) {
            // With at, an empty list throws and fails the test instead of reading past the end.
            EXPECT_EQ(outcome->body->errors.at(0).message, "expired");
        }
        // Compares presence in both directions, so unexpected header fields fail a row as well.
        EXPECT_EQ(outcome->headers.has_value(), row.header.has_value());
        if (row.header && outcome->headers) {
            EXPECT_TRUE(outcome->headers->contains(*row.header)) << *row.header;
        }
    }
}

// The model is decoded here straight from the body, without the data envelope of the table's rows.
TEST_F(DispatcherTest, PlainErrorFormAndNoHandlers) {
    server_.on("GET", "/model",
               [](auto&) { return testbed::TestResponse{.status = 200, .body = R"({"name":"y"})"}; });
    server_.on("POST", "/silent", [](auto&) { return testbed::TestResponse{.status = 404}; });
    const auto target = dispatcher(server_.url());

    std::atomic<int> calls = 0;
    std::optional<std::string> name;
    target->dispatch<Model>(
        TestRoute({.routePath = "model"}),
        [&](std::optional<Model> model, HeaderFields) {
            // Written before the counter is raised. The test reads name only after seeing the
            // atomic count change, so the two threads do not touch it at once.
            name = model->name;
            ++calls;
        },
        ErrorHandler([&](platform::Error) { ++calls; }));
    ASSERT_TRUE(testbed::waitFor([&] { return calls > 0; }));
    EXPECT_EQ(name, "y");

    // Both handlers are empty and the answer is a 404, so the dispatcher has an error and nobody
    // to tell. The task must still be returned and run to its end.
    const auto task = target->dispatch<Model, ErrorShell>(
        TestRoute({.routePath = "silent", .routeMethod = HTTPMethod::post}), {}, {});
    ASSERT_NE(task, nullptr);
    // The server counts from its start, so 2 means the model request and this one.
    EXPECT_TRUE(server_.waitForRequests(2));
    EXPECT_TRUE(testbed::waitFor([&] { return task->state() == platform::URLSessionTaskState::completed; }));
    // Still 1: the second dispatch must not have reached the first one's handlers.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace codrel
