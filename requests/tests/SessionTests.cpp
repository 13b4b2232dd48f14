/*
 * Checks the objects around a request: session providers, configurations, the static input for
 * detached background sessions, and the session delegate wrapper. The wrapper tests share a
 * fixture that joins a wrapper, a recording logger and a session on a serial queue. Most of its
 * callbacks are called directly with a task that is never started, which makes their logs and
 * handlers predictable. One test instead runs a real transfer against a local server, to see how
 * chunks are gathered and when the buffer is dropped.
 */
#include <gtest/gtest.h>

#include <regex>

#include "TestSupport.h"
#include "codrel/DetachedBackgroundSessionInput.h"
#include "codrel/RequestBuilding.h"
#include "codrel/SessionDelegateWrapper.h"
#include "codrel/SessionFactory.h"
#include "codrel/SpecificNetworkConfiguration.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/urlsession/URLError.h"
#include "platform/urlsession/URLProtectionSpace.h"
#include "testbed/HttpTestServer.h"
#include "testbed/Recorder.h"
#include "testbed/WaitFor.h"

namespace codrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

class RecordingLogger : public SessionDelegateWrapperLoggable {
public:
    void log(const std::string& message) override { lines_.record(message); }
    std::vector<std::string> lines() { return lines_.values(); }

private:
    testbed::Recorder<std::string> lines_;
};

// The shared provider hands out the platform's one shared session, which has no delegate and
// therefore no wrapper. The other two kinds build a session of their own around a wrapper of their
// own.
TEST(SessionProviderTest, SharedDefaultAndEphemeral) {
    const auto shared = make(SessionFactory::shared);
    EXPECT_EQ(shared->session(), shared->session());
    EXPECT_EQ(shared->session(), platform::URLSession::shared());
    EXPECT_EQ(shared->session()->delegate(), nullptr);
    EXPECT_EQ(shared->delegateWrapper(), nullptr);

    for (const auto kind : {SessionFactory::default_, SessionFactory::ephemeral}) {
        const auto provider = make(kind);
        const auto wrapper = provider->delegateWrapper();
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(wrapper->pinningMode(), PinningMode::none());
        // One session per provider, reused.
        EXPECT_EQ(provider->session(), provider->session());
        // The wrapper returned by the provider is the session's actual delegate, so a handler or
        // logger set on it takes effect for that session.
        EXPECT_EQ(provider->session()->delegate(), wrapper);
        EXPECT_EQ(provider->session()->delegateQueue(), platform::DispatchQueue::main());
        // The first wrapper is still held here, so a second one cannot reuse its address, and
        // different pointers prove different objects.
        EXPECT_NE(make(kind)->delegateWrapper(), wrapper);
    }
    EXPECT_EQ(make(SessionFactory::ephemeral)->session()->configuration().kind(),
              platform::URLSessionConfiguration::Kind::ephemeral);
    EXPECT_EQ(make(SessionFactory::default_)->session()->configuration().kind(),
              platform::URLSessionConfiguration::Kind::standard);
}

TEST(NetworkConfigurationTest, HeadersComeOnlyFromSubclasses) {
    const auto plain = NetworkConfiguration::create(test::url("https://api.test/api/"),
                                                    make(SessionFactory::shared), PinningMode::none());
    EXPECT_FALSE(plain->headers().has_value());
    const auto request = makeURLRequest(test::TestRoute(), *plain);
    ASSERT_TRUE(request.has_value());
    // The two fields are the Accept and Content-Type that the JSON builder sets itself; the plain
    // configuration adds none.
    EXPECT_EQ(request->allHTTPHeaderFields().size(), 2u);

    const test::HeaderConfiguration agent(test::url("https://api.test/api/"), make(SessionFactory::shared),
                                          PinningMode::none(), TextDictionary{{"User-Agent", "Tavrin/2"}});
    EXPECT_EQ(makeURLRequest(test::TestRoute(), agent)->value("User-Agent"), "Tavrin/2");

    plain->setPinningMode(PinningMode::certificates({"api.test"}));
    EXPECT_EQ(plain->pinningMode(), PinningMode::certificates({"api.test"}));

    // The provider's type is a template parameter here, so sessionProvider() returns that type
    // without a cast at the caller.
    const auto provider = std::dynamic_pointer_cast<SessionProvider>(make(SessionFactory::ephemeral));
    const auto specific = SpecificNetworkConfiguration<SessionProvider>::create(
        test::url("https://api.test/"), provider, PinningMode::none());
    EXPECT_FALSE(specific->headers().has_value());
    EXPECT_EQ(specific->sessionProvider(), provider);
    specific->setSessionProvider(make(SessionFactory::shared));
    // A null wrapper is the mark of the shared provider, which shows that the replacement took
    // effect: the ephemeral provider before it had one.
    EXPECT_EQ(specific->sessionProvider()->delegateWrapper(), nullptr);
}

// The input is static and outlives a test. The order matters: setup, use, cleanup, and at the end
// a second setup with empty values, so that the identifier does not leak into later tests.
TEST(DetachedBackgroundSessionTest, CleanupKeepsTheIdentifier) {
    int calls = 0;
    // The handler refers to the local counter, so it must not stay stored after this test;
    // cleanup() drops it.
    DetachedBackgroundSessionInput::setup("group.tavrin", [&] { ++calls; });
    EXPECT_EQ(DetachedBackgroundSessionInput::obtainSharedContainerIdentifier(), "group.tavrin");
    // The first call fetches the stored handler and the second pair of parentheses runs it.
    DetachedBackgroundSessionInput::obtainBackgroundTaskEventCompletionHandler()();
    EXPECT_EQ(calls, 1);
    DetachedBackgroundSessionInput::cleanup();
    EXPECT_EQ(DetachedBackgroundSessionInput::obtainSharedContainerIdentifier(), "group.tavrin");
    EXPECT_FALSE(DetachedBackgroundSessionInput::obtainBackgroundTaskEventCompletionHandler());
    DetachedBackgroundSessionInput::setup(std::nullopt, {});
    EXPECT_FALSE(DetachedBackgroundSessionInput::obtainSharedContainerIdentifier().has_value());
}

// Members are destroyed in reverse order, so the fixture lets go of its session before the wrapper
// and the server.
class SessionDelegateWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        wrapper_->setLogger(logger_);
        // A serial queue of its own delivers callbacks while the test thread waits, which the main
        // queue could not do without being drained. It also lets a test wait for earlier callbacks
        // with sync().
        session_ = platform::URLSession::create(platform::URLSessionConfiguration::ephemeral(), wrapper_,
                                                platform::DispatchQueue::serial("wrapper.test"));
    }
    // The task is not resumed, so it sends nothing; it just fills the task argument of callbacks
    // that a test calls by hand.
    std::shared_ptr<platform::URLSessionTask> idleTask() {
        return session_->dataTask(platform::URLRequest(test::url(server_.url())));
    }

    testbed::HttpTestServer server_;
    std::shared_ptr<SessionDelegateWrapper> wrapper_ = SessionDelegateWrapper::create(PinningMode::none());
    std::shared_ptr<RecordingLogger> logger_ = std::make_shared<RecordingLogger>();
    std::shared_ptr<platform::URLSession> session_;
};

TEST_F(SessionDelegateWrapperTest, LogsEveryEventAsOneLine) {
    const auto task = idleTask();
    const auto response = platform::HTTPURLResponse(test::url("http://a.test/from"), 302, {});
    wrapper_->willPerformHTTPRedirection(session_, task, response,
                                         platform::URLRequest(test::url("http://a.test/to")));
    // The arguments are the bytes of this step, the total so far and the total expected. Progress
    // uses the running total: 50 / 200 = 0.25, then 200 / 200 = 1.0, where the step alone would
    // give 150 / 200 = 0.75.
    wrapper_->didWriteData(session_, task, 50, 50, 200);
    wrapper_->didWriteData(session_, task, 150, 200, 200);
    wrapper_->didCompleteWithError(session_, task, std::nullopt);
    platform::URLAuthenticationChallenge challenge;
    challenge.protectionSpace.host = "a.test";
    // A client certificate challenge is no question of server trust, so the wrapper logs it and
    // leaves the answer to the platform.
    challenge.protectionSpace.authenticationMethod = platform::kURLAuthenticationMethodClientCertificate;
    wrapper_->didReceiveChallenge(
        session_, challenge, [](platform::URLSessionAuthChallengeDisposition disposition) {
            EXPECT_EQ(disposition, platform::URLSessionAuthChallengeDisposition::performDefaultHandling);
        });
    const auto lines = logger_->lines();
    ASSERT_EQ(lines.size(), 5u);
    // The address in the prefix changes from run to run, so it is matched by shape, and the
    // message is taken from the capture group.
    const std::regex prefix(R"(\[<Codrel\.SessionDelegateWrapper: 0x[0-9a-f]+>\]: (.*))");
    const std::vector<std::string> messages = {
        "task session redirect from http://a.test/from to http://a.test/to", "Download Progress: 0.25",
        "Download Progress: 1.0", "didCompleteWithError nil", "URLAuthenticationChallenge"};
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[index], match, prefix)) << lines[index];
        EXPECT_EQ(match[1], messages[index]);
    }
    // The wrapper does not keep its logger alive: once the fixture drops the last reference,
    // logger() is null and further events must pass without one.
    logger_.reset();
    wrapper_->didResumeAtOffset(session_, task, 0, 0);
    EXPECT_EQ(wrapper_->logger(), nullptr);
}

TEST_F(SessionDelegateWrapperTest, ReportsUploadProgressAndCaching) {
    std::vector<float> progress;
    wrapper_->setUploadProgressHandller([&](float value) { progress.push_back(value); });
    const auto task = idleTask();
    wrapper_->didSendBodyData(session_, task, 50, 50, 200);
    // 50 / 200 = 0.25 is exact in binary, so comparing floats for equality works here.
    EXPECT_EQ(progress, std::vector<float>{0.25f});
    EXPECT_EQ(logger_->lines().back().substr(logger_->lines().back().find("]: ")),
              "]: Upload progress: 0.25");

    std::optional<Bytes> cachedBytes;
    wrapper_->setCasheResponseCompletion([&](auto data, auto, auto) { cachedBytes = data; });
    const platform::CachedURLResponse proposed{
        platform::HTTPURLResponse(test::url("http://a.test/"), 200, {}), bytes("body")};
    std::optional<platform::CachedURLResponse> answer;
    // The completion handler sees the data, and the proposed response is still passed on with its
    // body unchanged. The optional answer shows whether the wrapper replied at all.
    wrapper_->willCacheResponse(session_, task, proposed, [&](auto cached) { answer = cached; });
    EXPECT_EQ(cachedBytes, bytes("body"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->data, bytes("body"));
}

// Two chunks arrive as the first, then both together; the failure comes once more with the
// error; then the task's buffer is gone.
TEST_F(SessionDelegateWrapperTest, GathersEachTasksChunks) {
    // Callbacks arrive on the session's delegate queue while the test thread waits, hence a
    // recorder instead of a plain vector.
    testbed::Recorder<std::pair<std::optional<std::string>, std::optional<platform::Error>>> recorded;
    wrapper_->setDataTaskResponseCompletion([&](auto data, auto, auto error) {
        recorded.record(
            {data ? std::optional(std::string(data->begin(), data->end())) : std::nullopt, error});
    });
    const auto waitForCalls = [&](std::size_t count) { return recorded.waitForCount(count); };
    server_.on("GET", "/chunks", [&](auto&) {
        return testbed::TestResponse{.chunks = {"one", "two"},
                                     .beforeChunk =
                                         [&](std::size_t index) {
                                             // Holds back the second chunk until the first has
                                             // been reported. Without this wait both could arrive
                                             // as one piece, and the expected three calls would be
                                             // two.
                                             if (index == 1) waitForCalls(1);
                                         },
                                     .dropAfterChunks = true};
    });
    const auto task = session_->dataTask(platform::URLRequest(test::url(server_.url("/chunks"))));
    task->resume();
    ASSERT_TRUE(waitForCalls(3));
    {
        const auto calls = recorded.values();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].first, "one");
        EXPECT_EQ(calls[1].first, "onetwo");
        // The failure is reported without data, although "onetwo" had been gathered by then.
        EXPECT_FALSE(calls[2].first.has_value());
        ASSERT_TRUE(calls[2].second.has_value());
        EXPECT_EQ(calls[2].second->domain(), platform::kURLErrorDomain);
    }
    // The buffer goes once the completion callback has returned.
    session_->delegateQueue()->sync([] {});
    // The same task is used again: a buffer left behind would give "onetwonew". The sync() before
    // it matters because this call comes from the test thread and could otherwise overtake the end
    // of the completion callback.
    wrapper_->didReceiveData(session_, task, bytes("new"));
    EXPECT_EQ(recorded.values().back().first, "new");
}

}  // namespace
}  // namespace codrel
