/*
 * Tests the static feature list and environment, the links built from the environment, and the
 * opening of addresses. For links, configure() stores a site and an onboarding address, text()
 * puts them into strings, and url() gives a value only when the string forms a usable address.
 * Opening is checked with a scoped opener that returns a chosen result and records the addresses
 * it was given.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "facetta/Configuration.h"
#include "facetta/Environment.h"
#include "facetta/Links.h"
#include "facetta/Open.h"
#include "facetta_testing/EnvironmentRestorer.h"
#include "facetta_testing/ScopedUrlOpener.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/error/Error.h"
#include "testbed/LogCapture.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::Configuration;
using facetta::Environment;
using facetta::Links;
using Link = Links::Link;

TEST(ConfigurationTests, FeaturesCountOnceWhateverTheirOrderAndSetupReplacesTheList) {
    facetta_testing::ConfigurationRestorer restorer;
    using F = Configuration::Features;
    // The repeat matters: isOn() is unaffected by it, while features() gives the list back exactly
    // as passed, order and repeats included.
    Configuration::setup({F::openVPNPureWeb, F::killswitch, F::openVPNPureWeb});
    EXPECT_TRUE(Configuration::isOn(F::killswitch));
    EXPECT_TRUE(Configuration::isOn(F::openVPNPureWeb));
    EXPECT_FALSE(Configuration::isOn(F::antitracking));
    EXPECT_EQ(Configuration::features(), (std::vector{F::openVPNPureWeb, F::killswitch, F::openVPNPureWeb}));

    Configuration::setup({});
    EXPECT_TRUE(Configuration::features().empty());
    for (const auto feature : platform::allCases<F>()) EXPECT_FALSE(Configuration::isOn(feature));
}

TEST(LinksTests, BeforeConfiguringTheTextsHaveEmptyHostsAndNoLinkIsMade) {
    facetta_testing::EnvironmentRestorer restorer;
    // Environment is static state, so values configured by an earlier test could otherwise still
    // be in force.
    facetta::EnvironmentRestorer::reset();
    EXPECT_EQ(Environment::siteEndpoint(), "");
    EXPECT_TRUE(Environment::shouldUseSupportLinks());
    EXPECT_EQ(Links::text(Link::privacyPolicy), "https:///privacy-policy/");
    EXPECT_EQ(Links::text(Link::help), "https://support./");
    EXPECT_EQ(Links::text(Link::thankYou), "https://");
    for (const auto link : Links::allLinks) {
        EXPECT_EQ(Links::url(link), std::nullopt) << Links::text(link);
    }
}

TEST(LinksTests, EveryLinkFollowsTheConfiguredEndpoint) {
    facetta_testing::EnvironmentRestorer restorer;
    struct Case {
        std::string site;
        std::string onboarding;
        std::vector<std::string> texts;  // in the order of Links::allLinks
    };
    // The onboarding address is independent of the site: the second case puts it on another host,
    // and only the scheme is added in front of it.
    const Case cases[] = {
        {"tavrin.test",
         "tavrin.test/thank-you",
         {"https://tavrin.test/privacy-policy/", "https://tavrin.test/terms-of-service/",
          "https://tavrin.test/account-auth/", "https://support.tavrin.test/",
          "https://ip.tavrin.test/?utm_source=mac_app&utm_medium=user&utm_campaign=check_ip",
          "https://tavrin.test/thank-you"}},
        {"other.tavrin.test",
         "welcome.tavrin.test/",
         {"https://other.tavrin.test/privacy-policy/", "https://other.tavrin.test/terms-of-service/",
          "https://other.tavrin.test/account-auth/", "https://support.other.tavrin.test/",
          "https://ip.other.tavrin.test/?utm_source=mac_app&utm_medium=user&utm_campaign=check_ip",
          "https://welcome.tavrin.test/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        Environment::configure(c.site, c.onboarding, "service", "group", false);
        EXPECT_EQ(Environment::values(),
                  (Environment::Values{c.site, c.onboarding, "service", "group", false}));
        // The texts are matched by position, without a range check, so a link added to allLinks
        // needs its text at the same index in both cases.
        for (std::size_t i = 0; i < Links::allLinks.size(); ++i) {
            const auto link = Links::allLinks[i];
            EXPECT_EQ(Links::text(link), c.texts[i]);
            const auto url = Links::url(link);
            ASSERT_TRUE(url) << c.texts[i];
            EXPECT_EQ(url->scheme(), "https");
        }
        EXPECT_EQ(Links::checkIP()->query(),
                  std::optional<std::string>("utm_source=mac_app&utm_medium=user&utm_campaign=check_ip"));
    }
}

TEST(LinksTests, AnEndpointThatFormsNoAddressGivesNoLinkAndIsLoggedOnce) {
    facetta_testing::EnvironmentRestorer restorer;
    testbed::ScopedHome home;
    testbed::LogCapture log;
    Environment::configure("bad host", "bad host/welcome", "", "", true);
    for (const auto link : Links::allLinks) EXPECT_EQ(Links::url(link), std::nullopt) << Links::text(link);
    EXPECT_EQ(Links::accountLogin(), std::nullopt);
    // One line for the whole configuration, though url() was called for every link and
    // accountLogin() after it.
    EXPECT_EQ(log.lines("[Environment]: The site endpoint forms no https address").size(), 1u);
    Environment::configure("tavrin.test", "", "", "", true);
    // The line from the bad endpoint is still captured, so 1 means the good one added none.
    EXPECT_EQ(log.lines("[Environment]:").size(), 1u);
}

struct Completion {
    // Stays empty until the callback runs, which keeps "not finished" apart from "finished with
    // false".
    std::optional<bool> opened;
    bool onMain = false;
};

// The callback keeps a reference, so the completion must outlive it; the test waits for the
// outcome before its completion goes out of scope.
std::function<void(bool)> recordInto(Completion& completion) {
    return [&completion](bool opened) {
        completion.opened = opened;
        completion.onMain = platform::MainLoop::isMainThread();
    };
}

TEST(OpenTests, OnlyHTTPSAndCleanMailAddressesReachTheOpenerAndTheOutcomeArrivesLaterOnMain) {
    struct Case {
        const char* address;
        platform::URLOpenResult result;
        bool handedOn;
        bool opened;
    };
    // The first three rows differ only in what the opener reports: 0 counts as opened, 3 and an
    // error do not. Where handedOn is false the opener is not reached and its 0 plays no part, so
    // opened is false because the address was refused.
    const Case cases[] = {
        {"https://tavrin.test/help/", 0, true, true},
        {"https://tavrin.test/help/", 3, true, false},
        {"https://tavrin.test/help/", std::unexpected(platform::Error("test", 2, "no xdg-open")), true,
         false},
        {"mailto:support@tavrin.test?subject=Hello", 0, true, true},
        {"mailto:support@tavrin.test?subject=a\nBcc: someone@example.com", 0, false, false},
        {"https://tavrin.test/\r\nx", 0, false, false},
        {"file:///etc/passwd", 0, false, false},
        {"ftp://tavrin.test/file", 0, false, false},
        {"javascript:alert(1)", 0, false, false},
        {"http://tavrin.test/", 0, false, false},
        {"", 0, false, false},
    };
    testbed::ScopedHome home;
    testbed::LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        facetta_testing::ScopedUrlOpener opener(c.result);
        Completion completion;
        facetta::open(c.address, recordInto(completion));
        // An optional converts to true once set, so even an early false outcome would fail here.
        EXPECT_FALSE(completion.opened) << "completed before open returned";
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return completion.opened.has_value(); }));
        EXPECT_EQ(*completion.opened, c.opened);
        EXPECT_TRUE(completion.onMain);
        EXPECT_EQ(opener.addresses().size(), c.handedOn ? 1u : 0u);
        if (c.handedOn) {
            EXPECT_EQ(opener.addresses().front(), c.address);
        }
    }
    // Addresses stay out of the log, accepted or refused.
    EXPECT_TRUE(log.lines("tavrin.test").empty());
    EXPECT_TRUE(log.lines("passwd").empty());
}

TEST(OpenTests, OpeningWithoutActivationHandsTheAddressOnAndDropsTheOutcome) {
    // The opener reports 3, which open() passes on as a failure, yet there is no callback here to
    // hear of it.
    facetta_testing::ScopedUrlOpener opener(3);
    facetta::openWithoutActivation("https://tavrin.test/thank-you");
    facetta::openWithoutActivation("file:///etc/passwd");
    testbed_desktop::drainUi();
    EXPECT_EQ(opener.addresses(), std::vector<std::string>{"https://tavrin.test/thank-you"});
}

}  // namespace
