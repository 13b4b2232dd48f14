#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "ClosedPort.h"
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
static_assert(codrel::Dispatcher<Dispatcher>);

// What the handlers of one dispatch saw.
struct Outcome {
    std::mutex mutex;
    int calls = 0;
    std::optional<std::string> value;
    std::optional<platform::Error> error;
    std::optional<ErrorShell> body;
    std::optional<HeaderFields> headers;

    void record(std::optional<std::string> v, std::optional<platform::Error> e, std::optional<ErrorShell> b,
                std::optional<HeaderFields> h) {
        std::lock_guard lock(mutex);
        ++calls;
        value = std::move(v);
        error = std::move(e);
        body = std::move(b);
        headers = std::move(h);
    }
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

enum class Form { errorBody, raw };

TEST_F(DispatcherTest, ResolvesEachTaskIntoOneHandlerCall) {
    server_.on("GET", "/empty-object",
               [](auto&) { return testbed::TestResponse{.status = 200, .body = "{}"}; });
    server_.on("GET", "/no-body", [](auto&) {
        return testbed::TestResponse{.status = 200, .headers = {{"refresh-time", "30"}}};
    });
    server_.on("GET", "/unauthorized", [](auto&) {
        return testbed::TestResponse{.status = 401,
                                     .headers = {{"Date", "today"}},
                                     .body = R"({"errors":[{"message":"expired","code":4}]})"};
    });
    server_.on("GET", "/model", [](auto&) {
        return testbed::TestResponse{.status = 200, .body = R"({"success":false,"data":{"name":"x"}})"};
    });
    server_.on("GET", "/raw", [](auto&) { return testbed::TestResponse{.status = 200, .body = "not json"}; });
    server_.on("GET", "/fails", [](auto&) { return testbed::TestResponse{.status = 500, .body = "{}"}; });
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()) + "/";

    const struct {
        std::string name;
        Form form;
        std::string base;
        test::RouteFields route;
        bool taskReturned;
        std::optional<std::string> value;
        std::optional<CodrelError::Kind> codrelError;
        std::optional<HTTPStatusCode> status;
        std::optional<std::int64_t> urlError;
        bool body;
        std::optional<std::string> header;
    } cases[] = {
        {"a query that cannot be added",
         Form::errorBody,
         server_.url(),
         {.routePath = "x", .query = TextDictionary{{"q", std::string(3'000'000, '\xFF')}}},
         false,
         std::nullopt,
         CodrelError::Kind::malformedURL,
         std::nullopt,
         std::nullopt,
         false,
         std::nullopt},
        {"a body without data",
         Form::errorBody,
         server_.url(),
         {.routePath = "empty-object"},
         true,
         std::nullopt,
         CodrelError::Kind::decodeError,
         std::nullopt,
         std::nullopt,
         false,
         "Content-Length"},
        {"no body",
         Form::errorBody,
         server_.url(),
         {.routePath = "no-body"},
         true,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         false,
         "refresh-time"},
        {"an envelope",
         Form::errorBody,
         server_.url(),
         {.routePath = "model"},
         true,
         "x",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         false,
         "Content-Length"},
        {"an error body",
         Form::errorBody,
         server_.url(),
         {.routePath = "unauthorized"},
         true,
         std::nullopt,
         CodrelError::Kind::withStatus,
         HTTPStatusCode::unauthorized,
         std::nullopt,
         true,
         "date"},
        {"a refused connection",
         Form::errorBody,
         refused,
         {},
         true,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         platform::URLErrorCannotConnectToHost,
         false,
         std::nullopt},
        {"raw bytes",
         Form::raw,
         server_.url(),
         {.routePath = "raw"},
         true,
         "not json",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         false,
         "Content-Length"},
        {"raw server error",
         Form::raw,
         server_.url(),
         {.routePath = "fails"},
         true,
         std::nullopt,
         CodrelError::Kind::withStatus,
         HTTPStatusCode::internalServerError,
         std::nullopt,
         false,
         std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto outcome = std::make_shared<Outcome>();
        const auto target = dispatcher(row.base);
        std::shared_ptr<platform::URLSessionTask> task;
        if (row.form == Form::errorBody) {
            task = target->dispatch<DataResponse<Model>, ErrorShell>(
                TestRoute(row.route),
                [outcome](std::optional<DataResponse<Model>> response, HeaderFields headers) {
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
                    outcome->record(std::nullopt, error, std::nullopt, std::nullopt);
                });
        }
        EXPECT_EQ(task != nullptr, row.taskReturned);
        if (!row.taskReturned) {
            EXPECT_EQ(outcome->callCount(), 1) << "not reported before dispatch returned";
        }
        ASSERT_TRUE(testbed::waitFor([&] { return outcome->callCount() > 0; }));
        std::lock_guard lock(outcome->mutex);
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->value, row.value);
        const auto* codrelError = outcome->error ? outcome->error->as<CodrelError>() : nullptr;
        EXPECT_EQ(codrelError ? std::optional(codrelError->kind()) : std::nullopt, row.codrelError);
        if (codrelError) {
            EXPECT_EQ(codrelError->status(), row.status);
        }
        if (row.urlError) {
            ASSERT_TRUE(outcome->error.has_value());
            EXPECT_TRUE(outcome->error->is(platform::kURLErrorDomain, *row.urlError))
                << outcome->error->description();
        }
        EXPECT_EQ(outcome->body.has_value(), row.body);
        if (row.body) {
            EXPECT_EQ(outcome->body->errors.at(0).message, "expired");
        }
        EXPECT_EQ(outcome->headers.has_value(), row.header.has_value());
        if (row.header && outcome->headers) {
            EXPECT_TRUE(outcome->headers->contains(*row.header)) << *row.header;
        }
    }
}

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
            name = model->name;
            ++calls;
        },
        ErrorHandler([&](platform::Error) { ++calls; }));
    ASSERT_TRUE(testbed::waitFor([&] { return calls > 0; }));
    EXPECT_EQ(name, "y");

    const auto task = target->dispatch<Model, ErrorShell>(
        TestRoute({.routePath = "silent", .routeMethod = HTTPMethod::post}), {}, {});
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(server_.waitForRequests(2));
    EXPECT_TRUE(testbed::waitFor([&] { return task->state() == platform::URLSessionTaskState::completed; }));
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace codrel
