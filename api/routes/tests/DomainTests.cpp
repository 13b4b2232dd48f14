/*
 * Checks how domain text turns into configurations and executors. A table of inputs runs through
 * every factory, with expectOutcome comparing either the resulting URL or the error. Two further
 * tests cover a plain URL configuration and an executor that is given a bad domain while in use.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ExecutorTestSupport.h"
#include "codrel/CodrelError.h"
#include "parlon/APIConfiguration.h"
#include "parlon/AuthorizationConfiguration.h"
#include "parlon/URLNetworkConfiguration.h"
#include "testbed/PinnedBackendBundle.h"

namespace parlon {
namespace {

using codrel::CodrelError;
using codrel::PinningMode;

// An empty base means that creation must fail with the given text. The ASSERT macros leave this
// helper only, so the caller's loop goes on to its next check.
template <class Configuration>
void expectOutcome(const std::expected<std::shared_ptr<Configuration>, platform::Error>& made,
                   const std::optional<std::string>& base, const std::string& failure) {
    if (base) {
        // The streamed message is evaluated only on failure, which is when error() may be read.
        ASSERT_TRUE(made.has_value()) << made.error().description();
        EXPECT_EQ((*made)->apiURL().absoluteString(), *base);
        return;
    }
    ASSERT_FALSE(made.has_value());
    // Checks the typed cause as well as the text, since the wrapped error must still be
    // recognizable as a CodrelError.
    const auto* error = made.error().template as<CodrelError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), CodrelError::Kind::malformedURL);
    EXPECT_EQ(made.error().description(), failure);
}

TEST(DomainTest, OnlyHttpURLsWithAHostMakeConfigurations) {
    const struct {
        std::string text;
        // The base of the first API version; the others follow from it.
        std::optional<std::string> domain;
    } cases[] = {
        {"", std::nullopt},
        {"not a url", std::nullopt},
        {"ftp://x", std::nullopt},
        {"https://", std::nullopt},
        {"https://api.example.test", "https://api.example.test/"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        const auto with = [&](const std::string& suffix) -> std::optional<std::string> {
            if (!c.domain) return std::nullopt;
            return *c.domain + suffix;
        };
        expectOutcome(APIConfiguration::create(c.text, std::nullopt, PinningMode::none(), false), with("api/"),
                      "Wrong api string");
        expectOutcome(APIConfiguration::create(c.text, std::nullopt, PinningMode::none(), true), with("api/v2"),
                      "Wrong api string");
        expectOutcome(AuthorizationConfiguration::create(c.text, std::nullopt, PinningMode::none()), with("auth"),
                      "Wrong api string");
        // With no suffix the expected URL still ends in "/", although the input text does not.
        expectOutcome(URLNetworkConfiguration::create(c.text), with(""), "Wrong url string");

        const codrel::ExecutorConfiguration configuration{c.text, std::nullopt, PinningMode::none()};
        // Executors must pass on the refusal of their configuration, so creation succeeds exactly
        // for the rows with a base.
        EXPECT_EQ(APIExecutor::create(configuration, test::deviceMetadata()).has_value(), c.domain.has_value());
        EXPECT_EQ(AuthorizationExecutor::create(configuration, IdentifiedMetadata(test::deviceMetadata(), "u"))
                      .has_value(),
                  c.domain.has_value());
    }
}

TEST(DomainTest, URLConfigurationIsUnpinnedWithoutHeaders) {
    const auto probe = URLNetworkConfiguration::create("http://time.example.test/probe?x=1");
    ASSERT_TRUE(probe.has_value());
    // The query must survive, as the URL is taken whole.
    EXPECT_EQ((*probe)->apiURL().absoluteString(), "http://time.example.test/probe?x=1");
    EXPECT_TRUE((*probe)->pinningMode().isNone());
    EXPECT_FALSE((*probe)->headers().has_value());
}

TEST(DomainTest, RefusedDomainKeepsTheWorkingDispatchers) {
    testbed::PinnedBackendBundle bundle(test::authority());
    testbed::FakeBackend backend(test::authority());
    const auto executor = test::apiExecutor(backend);
    // Kept for comparing identity: a refused update must leave these same objects in place.
    const auto dispatcher = executor->dispatcher();
    const auto dispatcherV2 = executor->dispatcherV2();

    const auto refused = executor->updateDispatchers("not a url");

    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().description(), "Wrong api string");
    EXPECT_EQ(executor->dispatcher(), dispatcher);
    EXPECT_EQ(executor->dispatcherV2(), dispatcherV2);
    test::Outcome<std::vector<Location>> locations;
    // A real call shows that the kept dispatcher still works, beyond being the same pointer.
    executor->fetchLocations("access", locations.completion(), locations.errorHandler());
    // The result arrives through the handlers, so wait must succeed before the value is read.
    ASSERT_TRUE(locations.wait());
    EXPECT_TRUE(locations.value().has_value());
    // One request in total: the refused update sent nothing to the backend.
    EXPECT_EQ(backend.requests().size(), 1u);
}

}  // namespace
}  // namespace parlon
