/*
 * Sends multipart uploads through the dispatcher to a local HTTP server and checks what reaches
 * the server and what comes back to the caller. The tests contrast two session providers: the
 * shared one, which reports no progress, and the default one, whose delegate wrapper carries the
 * progress handler. Answers and errors are gathered in one locked object per upload, so a test can
 * wait for a result and then see that it came once and to the right caller.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "TestSupport.h"
#include "codrel/SessionFactory.h"
#include "codrel/UploadDispatcher.h"
#include "testbed/HttpTestServer.h"
#include "testbed/WaitFor.h"

namespace codrel {
namespace {

using test::Model;
using test::TestRoute;
using Uploader = UploadDispatcher<TestRoute>;

// Filled by the callbacks and read by the test, possibly on different threads, hence the mutex.
struct Answers {
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<platform::Error> errors;

    // Takes the lock itself. The mutex is not recursive, so a test must not call this while it
    // holds the lock.
    std::size_t count() {
        std::lock_guard lock(mutex);
        return names.size() + errors.size();
    }
};

class UploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The answer decodes to a Model named "a", the name the tests look for.
        server_.on("POST", "/upload/a",
                   [](auto&) { return testbed::TestResponse{.body = R"({"name":"a"})"}; });
    }

    std::shared_ptr<Uploader> uploader(SessionFactory kind) {
        return Uploader::create(
            NetworkConfiguration::create(test::url(server_.url()), make(kind), PinningMode::none()));
    }

    // Returns the task, or null when the upload was refused. Both callbacks share ownership of the
    // answers, so a late one still has a valid place to write.
    std::shared_ptr<platform::URLSessionTask> upload(
        Uploader& target, const std::string& path, std::optional<std::vector<MultipartParameter>> parameters,
        const std::shared_ptr<Answers>& answers) {
        return target.dispatch<Model>(
            TestRoute(
                {.routePath = path, .routeMethod = HTTPMethod::post, .multipart = std::move(parameters)}),
            [answers](std::optional<Model> model, HeaderFields) {
                std::lock_guard lock(answers->mutex);
                // A success without a model is recorded under a marker name, so that it still
                // counts as an answer.
                answers->names.push_back(model ? model->name : "<none>");
            },
            ErrorHandler([answers](platform::Error error) {
                std::lock_guard lock(answers->mutex);
                answers->errors.push_back(std::move(error));
            }));
    }

    testbed::HttpTestServer server_;
};

TEST_F(UploadTest, SharedProviderResolvesOnceWithoutProgress) {
    const auto target = uploader(SessionFactory::shared);
    std::atomic<int> progressCalls = 0;
    target->setProgressHandler([&](float) { ++progressCalls; });
    const auto answers = std::make_shared<Answers>();
    ASSERT_NE(upload(*target, "upload/a", std::vector<MultipartParameter>{{"a", "1"}}, answers), nullptr);
    ASSERT_TRUE(testbed::waitFor([&] { return answers->count() > 0; }));
    ASSERT_TRUE(server_.waitForRequests(1));
    // The server parses a form instead of keeping its bytes: its length and boundary must match.
    const auto sent = server_.requests().front();
    const auto contentType = sent.header("Content-Type").value_or("");
    const std::string prefix = "multipart/form-data; boundary=";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The boundary is whatever follows.
    ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << contentType;
    const auto boundary = contentType.substr(prefix.size());
    // The boundary is chosen at run time, so the expected body is rebuilt around it: 59 fixed
    // bytes plus twice the boundary's length. The body opens with a line break, and the field name
    // has no quotes.
    const std::string form = "\r\n--" + boundary +
                             "\r\nContent-Disposition: form-data; name=a; \r\n\r\n1\r\n--" + boundary +
                             "--\r\n";
    EXPECT_EQ(sent.header("Content-Length"), std::to_string(form.size()));

    // Without parameters the shared road still uploads (an empty form) and resolves once.
    ASSERT_NE(upload(*target, "upload/a", std::nullopt, answers), nullptr);
    ASSERT_TRUE(testbed::waitFor([&] { return answers->count() > 1; }));
    // Counted before the lock is taken, because count locks the same mutex. Two uploads must have
    // left exactly two entries.
    EXPECT_EQ(answers->count(), 2u);
    std::lock_guard lock(answers->mutex);
    EXPECT_EQ(answers->names.front(), "a");
    // The handler was set before both uploads, so zero calls show that this provider does not feed
    // it.
    EXPECT_EQ(progressCalls, 0);
}

// Refused before anything is sent: reported before `dispatch` returns, and no task.
TEST_F(UploadTest, RefusesWhatItCannotSend) {
    // The readable text part comes first, so one bad file is enough to refuse the whole form.
    const auto missingFile = std::vector<MultipartParameter>{
        {"note", "n"}, {"file", platform::URL::fileURL("/nonexistent/tavrin-upload.png")}};
    // The missing form is refused on the default provider alone; the shared one sends an empty
    // form, as the test above shows. An unreadable file is refused on both, with the system's own
    // error code.
    const struct {
        std::string name;
        SessionFactory provider;
        std::optional<std::vector<MultipartParameter>> parameters;
        std::string domain;
        std::int64_t code;
    } cases[] = {
        {"no form on a wrapper's session", SessionFactory::default_, std::nullopt,
         std::string(kHTTPBodyIsNilDomain), kHTTPBodyIsNilCode},
        {"a file that cannot be read", SessionFactory::shared, missingFile,
         std::string(platform::kPOSIXErrorDomain), ENOENT},
        {"a file that cannot be read, wrapper", SessionFactory::default_, missingFile,
         std::string(platform::kPOSIXErrorDomain), ENOENT},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto answers = std::make_shared<Answers>();
        EXPECT_EQ(upload(*uploader(row.provider), "upload/a", row.parameters, answers), nullptr);
        // No wait comes before this, so an error delivered after dispatch returned would make the
        // count wrong.
        std::lock_guard lock(answers->mutex);
        ASSERT_EQ(answers->errors.size(), 1u);
        EXPECT_TRUE(answers->names.empty());
        EXPECT_TRUE(answers->errors.front().is(row.domain, row.code))
            << answers->errors.front().description();
    }
    // Checked after all rows, so a request sent by any of them would show here.
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(UploadTest, ProgressGoesThroughTheWrapper) {
    const auto target = uploader(SessionFactory::default_);
    const auto wrapper = target->configuration()->sessionProvider()->delegateWrapper();
    std::vector<float> progress;
    target->setProgressHandler([&](float value) { progress.push_back(value); });
    ASSERT_TRUE(wrapper->uploadProgressHandller());
    // Calling the wrapper's handler by hand shows that it leads to the dispatcher's handler,
    // before a real upload adds values of its own.
    wrapper->uploadProgressHandller()(0.5f);
    EXPECT_EQ(progress, std::vector<float>{0.5f});

    const auto answers = std::make_shared<Answers>();
    upload(*target, "upload/a", std::vector<MultipartParameter>{{"blob", std::string(4000, 'x')}}, answers);
    // The answer and the last progress value may come in either order, so the wait needs both. The
    // check for an empty list must stand before back(), which needs an element.
    ASSERT_TRUE(testbed::waitFor(
        [&] { return answers->count() > 0 && !progress.empty() && progress.back() == 1.0f; }));

    // Setting an empty handler must also clear the one in the wrapper, or the wrapper would go on
    // calling a function that refers to this test's locals.
    target->setProgressHandler({});
    EXPECT_FALSE(target->progressHandler());
    EXPECT_FALSE(wrapper->uploadProgressHandller());
}

// Two uploads in flight on one wrapper provider: each answer reaches its own caller, once.
TEST_F(UploadTest, OverlappingUploadsKeepTheirOwnAnswers) {
    // The slow answer is held until the server has seen two requests, its own and the fast one, so
    // the uploads are sure to overlap.
    server_.on("POST", "/upload/slow", [this](auto&) {
        server_.waitForRequests(2);
        return testbed::TestResponse{.body = R"({"name":"slow"})"};
    });
    server_.on("POST", "/upload/fast",
               [](auto&) { return testbed::TestResponse{.body = R"({"name":"fast"})"}; });
    const auto target = uploader(SessionFactory::default_);
    const auto slow = std::make_shared<Answers>();
    const auto fast = std::make_shared<Answers>();
    upload(*target, "upload/slow", std::vector<MultipartParameter>{{"a", "1"}}, slow);
    // Makes sure the slow request has arrived first; otherwise the fast one could be finished
    // before the two ever overlap.
    ASSERT_TRUE(server_.waitForRequests(1));
    upload(*target, "upload/fast", std::vector<MultipartParameter>{{"b", "2"}}, fast);
    ASSERT_TRUE(testbed::waitFor([&] { return slow->count() > 0 && fast->count() > 0; }));
    // Comparing whole lists catches a swapped answer as well as a repeated one.
    EXPECT_EQ(slow->names, std::vector<std::string>{"slow"});
    EXPECT_EQ(fast->names, std::vector<std::string>{"fast"});
    EXPECT_TRUE(slow->errors.empty() && fast->errors.empty());
}

}  // namespace
}  // namespace codrel
