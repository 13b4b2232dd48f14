/*
 * Runs the feed update framework against loopback servers and checks what its delegate and user
 * see. A case serves a signed feed and a package, then calls run or runCheck, which builds a new
 * framework, starts one check and turns the main loop until the delegate hears a closing event.
 * The recorders and the fixture's installed_ and skipped_ hold what happened, and the case
 * compares them after the run. The feed has to be served before the run, and cases that loop
 * within one test share the fixture, so whatever an earlier case left behind must be reset or
 * known to be untouched.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

#include "UpdateFeedFixtures.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/update/FeedUpdateFramework.h"
#include "platform/update/VerifiedDownload.h"
#include "platform/urlsession/URLSession.h"
#include "platform/urlsession/URLSessionConfiguration.h"
#include "testbed/HttpTestServer.h"
#include "testbed/TempDir.h"
#include "testbed/TestCertificateAuthority.h"
#include "testbed/TlsTestServer.h"

namespace platform {
namespace {

using namespace platform::update_testing;

// Keeps the delegate calls in the order they arrive. runCheck looks at the last entry to tell
// whether a check is over, so the words "finished" and "aborted" are part of its waiting condition
// and can't be changed here alone.
struct RecordingUpdateDelegate final : UpdateFrameworkDelegate {
    void updaterWillInstallUpdate() override { events.push_back("will install"); }
    void updaterDidNotFindUpdate() override { events.push_back("not found"); }
    void updaterDidFindValidUpdate() override { events.push_back("found"); }
    void updaterDidAbort(const Error&) override { events.push_back("aborted"); }
    void updateDriverDidFinish() override { events.push_back("finished"); }
    std::vector<std::string> events;
};

// Answers every offer as the case says and records what the user would have seen.
struct RecordingUserDriver final : UpdateUserDriver {
    // The answer is fixed before the check starts, because showUpdateFound replies from inside its
    // own call. The framework must therefore cope with a reply that comes before showUpdateFound
    // has returned.
    explicit RecordingUserDriver(UpdateChoice answer) : answer(answer) {}
    void showUpdateFound(const AppcastItem& item, std::function<void(UpdateChoice)> reply) override {
        shown.push_back("offer " + item.version);
        reply(answer);
    }
    void showUpToDate() override { shown.push_back("up to date"); }
    void showUpdateError(const std::string&) override { shown.push_back("error"); }
    UpdateChoice answer;
    std::vector<std::string> shown;
};

// A feed host on loopback with the throw-away authority; the feed, its signature and the package
// are what each case puts there.
class FeedUpdateFrameworkTest : public ::testing::Test {
protected:
    // The body moves into the handler, which answers each request with its own copy. Looping cases
    // register the same path again and count on the latest registration being the one that
    // answers.
    void serve(const std::string& path, std::string body, int status = 200) {
        server_.on("GET", path, [body = std::move(body), status](const testbed::RecordedRequest&) {
            return testbed::TestResponse{.status = status, .body = body};
        });
    }
    // The signature gets a line end, as a signature file written by a tool would have, so a
    // passing signed feed also shows that the trailing newline is tolerated. Cases that need a
    // different signature answer register that path again after this call.
    void serveFeed(const Bytes& feed, const std::string& signature) {
        serve("/appcast.xml", std::string(feed.begin(), feed.end()));
        serve("/appcast.xml.sig", signature + "\n");
    }
    // The address follows from the version: "3.1" gives /tavrin_3.1.deb on the TLS server, which
    // is the path the tests serve the package under. Length and signature are passed in so that a
    // case can make them disagree with the bytes served.
    std::string packageEnclosure(std::int64_t build, const std::string& version, std::uint64_t length,
                                 const std::string& signature) const {
        return enclosure(build, version, server_.url("/tavrin_" + version + ".deb"), length, signature);
    }

    enum class Check { information, background, user };

    // Runs one check to its end and answers what the delegate heard.
    std::vector<std::string> run(bool install, std::optional<std::string> feedURL = std::nullopt) {
        return runCheck(install ? Check::user : Check::information, std::move(feedURL));
    }
    // Builds a new framework for each check, with build 100 running and version 3.5 already
    // skipped. Hence 101 counts as newer, 100 as equal and 99 as older throughout these tests.
    // Without a feedURL the check reads the feed from the TLS server.
    std::vector<std::string> runCheck(Check check, std::optional<std::string> feedURL = std::nullopt) {
        auto framework = FeedUpdateFramework::create(
            {.publicKey = key_.publicKey(),
             .currentBuild = 100,
             .updatesFolder = updates_,
             .skippedVersion = [] { return std::string("3.5"); },
             .install =
                 [this](const std::filesystem::path& package, const AppcastItem&, auto done) {
                     // The path is noted before the failure branch, so installed_ says that a
                     // package was handed on, not that its installation succeeded. The "install
                     // fails" case relies on this and expects both an installation and an error.
                     installed_ = package;
                     if (installFails_) return done(std::unexpected(Error("test", 1, "dismissed")));
                     done({});
                 },
             .skipVersion = [this](const std::string& version) { skipped_ = version; },
             .userDriver = driver_},
            session_, delegate_);
        framework->setFeedURL(feedURL.value_or(server_.url("/appcast.xml")));
        switch (check) {
            case Check::information:
                framework->checkForUpdateInformation();
                break;
            case Check::background:
                framework->checkForUpdatesInBackground();
                break;
            case Check::user:
                framework->checkForUpdates();
                break;
        }
        // An aborted check sends no "finished" after it, so either word ends the wait. If neither
        // comes within ten seconds, the events so far are returned and the caller's comparison
        // fails instead of the test hanging.
        MainLoop::runUntil(
            [&] {
                const auto& events = delegate_->events;
                return !events.empty() && (events.back() == "finished" || events.back() == "aborted");
            },
            std::chrono::seconds(10));
        // Emptying the list matters when a test runs several checks: a "finished" left from the
        // previous one would satisfy the wait at once, before the new check had done anything.
        return std::exchange(delegate_->events, {});
    }
    // A signed feed of a newer release over plain HTTP.
    std::string plainFeed() {
        // All but the transport is in order here: the build is newer, the enclosure's address is
        // https, 19 is the size of package_ and both signatures are genuine. A refusal can then be
        // put down to the feed's plain HTTP address.
        const Bytes feed =
            feedWith(enclosure(101, "3.1", "https://127.0.0.1:1/x.deb", 19, key_.sign(package_)));
        const std::string signature = key_.sign(feed);
        plain_.on("GET", "/appcast.xml", [feed](const testbed::RecordedRequest&) {
            return testbed::TestResponse{.body = std::string(feed.begin(), feed.end())};
        });
        plain_.on("GET", "/appcast.xml.sig", [signature](const testbed::RecordedRequest&) {
            return testbed::TestResponse{.body = signature};
        });
        return plain_.url("/appcast.xml");
    }
    // A signed feed of a newer release as a local file.
    std::filesystem::path localFeed() const {
        const Bytes feed =
            feedWith(enclosure(101, "3.1", "https://127.0.0.1:1/x.deb", 19, key_.sign(package_)));
        // The feed lies next to the updates folder, not inside it, so it doesn't count as a
        // leftover package in updatesFolderEmpty.
        const auto path = cache_.path() / "appcast.xml";
        // Both streams are temporaries that flush and close at the end of their statement, so the
        // two files are complete when the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(feed.data()), static_cast<std::streamsize>(feed.size()));
        std::ofstream(cache_.path() / "appcast.xml.sig") << key_.sign(feed);
        return path;
    }
    // Looks for regular files at any depth and ignores empty folders. The iterator throws when
    // updates_ doesn't exist, so callers test for existence first.
    bool updatesFolderEmpty() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(updates_)) {
            if (entry.is_regular_file()) return false;
        }
        return true;
    }

    TestSigningKey key_;
    // The order of these members matters, since they are initialised from top to bottom: server_
    // and session_ need authority_, and updates_ needs cache_.
    testbed::TestCertificateAuthority authority_;
    testbed::TlsTestServer server_{authority_};
    testbed::HttpTestServer plain_;
    // The session trusts the root of the test's own authority, which lets it accept the
    // certificate of server_. The lambda runs during construction of the fixture, so authority_
    // must already exist.
    std::shared_ptr<URLSession> session_ = [this] {
        auto configuration = URLSessionConfiguration::ephemeral();
        configuration.setTrustAnchorFile(authority_.root().pemPath.string());
        return URLSession::create(configuration);
    }();
    testbed::TempDir cache_;
    const std::filesystem::path updates_ = cache_.path() / "updates";
    std::shared_ptr<RecordingUpdateDelegate> delegate_ = std::make_shared<RecordingUpdateDelegate>();
    std::optional<std::filesystem::path> installed_;
    std::optional<std::string> skipped_;
    bool installFails_ = false;
    // Stays null unless a case sets it. Without a driver nobody is asked, and a user's check goes
    // from "found" straight to the installation, as the tests that call run(true) expect.
    std::shared_ptr<RecordingUserDriver> driver_;
    const Bytes package_ = bytesOf("the package's bytes");
};

// The same feed is checked twice. The information check stops at "found" and hands nothing on; the
// user's check goes on to download and install.
TEST_F(FeedUpdateFrameworkTest, SignedNewerReleaseIsFoundDownloadedVerifiedAndHandedOn) {
    const Bytes feed = feedWith(packageEnclosure(101, "3.1", package_.size(), key_.sign(package_)));
    serveFeed(feed, key_.sign(feed));
    serve("/tavrin_3.1.deb", std::string(package_.begin(), package_.end()));

    EXPECT_EQ(run(false), (std::vector<std::string>{"found", "finished"}));
    EXPECT_FALSE(installed_);
    EXPECT_EQ(run(true), (std::vector<std::string>{"found", "will install", "finished"}));
    ASSERT_TRUE(installed_);
    // The run is over by now, so this also requires the framework to leave the file in place after
    // handing it on. Removing it is left to whoever installs it.
    std::ifstream file(*installed_, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(file), {}), package_);
}

TEST_F(FeedUpdateFrameworkTest, FeedsThatAreNotOursOfferNothing) {
    const TestSigningKey other;
    // The defaults describe a properly signed feed from the TLS server that is nevertheless
    // refused with "aborted", so a case names just what differs. Feeds that are genuine but offer
    // nothing new override heard.
    struct Case {
        const char* name;
        std::string items;
        bool tamper = false;
        bool otherKey = false;
        bool noSignature = false;
        std::optional<std::string> feedURL{};
        std::vector<std::string> heard{"aborted"};
    };
    // Each enclosure carries a valid package signature and the true length of 19, so the outcome
    // depends on the feed and the build alone.
    const std::string signature = key_.sign(package_);
    // The last three feeds are signed correctly and differ in the build. 100 equals the running
    // build and 99 is below it; 105 is newer, but its version 3.5 is the one runCheck reports as
    // skipped, which holds even for a check the user started.
    const Case cases[] = {
        {.name = "tampered feed", .items = packageEnclosure(101, "3.1", 19, signature), .tamper = true},
        {.name = "signature of another key",
         .items = packageEnclosure(101, "3.1", 19, signature),
         .otherKey = true},
        {.name = "no signature", .items = packageEnclosure(101, "3.1", 19, signature), .noSignature = true},
        // A local file, signed even: any process of the user could have put it there.
        {.name = "file feed", .items = "", .feedURL = "file://" + localFeed().string()},
        // Signed, but anyone on the way could hold it back or replay an old one.
        {.name = "plain http feed", .items = "", .feedURL = plainFeed()},
        {.name = "equal build",
         .items = packageEnclosure(100, "3.0", 19, signature),
         .heard = {"not found", "finished"}},
        {.name = "older build",
         .items = packageEnclosure(99, "2.9", 19, signature),
         .heard = {"not found", "finished"}},
        {.name = "skipped build",
         .items = packageEnclosure(105, "3.5", 19, signature),
         .heard = {"not found", "finished"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Bytes feed = feedWith(item.items);
        // Signing comes before the change below, so the signature belongs to the untouched bytes.
        // The flipped bit lies in the closing channel tag, 12 bytes before the end, and leaves the
        // items as they were.
        const std::string feedSignature = (item.otherKey ? other : key_).sign(feed);
        if (item.tamper) feed[feed.size() - 12] ^= 0x01;
        serveFeed(feed, feedSignature);
        // Has to follow serveFeed, which has just registered a good signature under this path.
        if (item.noSignature) serve("/appcast.xml.sig", "", 404);
        EXPECT_EQ(run(true, item.feedURL), item.heard);
        // No case here may hand a package on, so installed_ needs no reset between them; a value
        // left by one case would fail the following ones too.
        EXPECT_FALSE(installed_);
    }
}

// The feed is genuine in each case, so "found" comes first and the refusal falls on the package.
// The tampered bytes keep the right length and fail on the signature, the second case announces 20
// bytes for 19, and the third announces one byte more than kMaxUpdateSize.
TEST_F(FeedUpdateFrameworkTest, PackageThatIsNotOursIsNeitherKeptNorHandedOn) {
    Bytes tampered = package_;
    tampered[0] ^= 0x01;
    struct Case {
        const char* name;
        Bytes served;
        std::uint64_t length;
    };
    for (const Case& item : {Case{"tampered package", tampered, package_.size()},
                             Case{"wrong length", package_, package_.size() + 1},
                             Case{"beyond the cap", package_, kMaxUpdateSize + 1}}) {
        SCOPED_TRACE(item.name);
        const Bytes feed = feedWith(packageEnclosure(101, "3.1", item.length, key_.sign(package_)));
        serveFeed(feed, key_.sign(feed));
        serve("/tavrin_3.1.deb", std::string(item.served.begin(), item.served.end()));
        EXPECT_EQ(run(true), (std::vector<std::string>{"found", "aborted"}));
        EXPECT_FALSE(installed_);
        // The updates folder may be missing altogether if the refusal came before anything was
        // stored. The existence test must stand first, because updatesFolderEmpty throws on a
        // missing folder.
        EXPECT_TRUE(!std::filesystem::exists(updates_) || updatesFolderEmpty());
    }
}

// The server announces the package's length in the feed and then sends far more: the download
// must end while the rest is still held back, not once the server gives up.
TEST_F(FeedUpdateFrameworkTest, DownloadStopsAsSoonAsItPassesTheAnnouncedLength) {
    // Shared between the test and the server's handler. The handler is kept by server_, which
    // outlives the test's body, so the state is held by shared_ptr instead of living on the test's
    // stack.
    struct Hold {
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        bool restSent = false;
    };
    auto hold = std::make_shared<Hold>();
    const Bytes feed = feedWith(packageEnclosure(101, "3.1", package_.size(), key_.sign(package_)));
    serveFeed(feed, key_.sign(feed));
    server_.on("GET", "/tavrin_3.1.deb", [hold](const testbed::RecordedRequest&) {
        // The first chunk alone is 65536 bytes against the 19 announced, so the limit is already
        // passed while the second chunk waits.
        return testbed::TestResponse{.chunks = {std::string(64 * 1024, 'x'), std::string(64 * 1024, 'y')},
                                     .beforeChunk = [hold](std::size_t index) {
                                         if (index != 1) return;
                                         std::unique_lock lock(hold->mutex);
                                         // The five seconds are deliberately shorter than the ten
                                         // that runCheck waits. A client that held out for the
                                         // rest would get it in time, restSent would turn true
                                         // before run returned, and the test would fail on that
                                         // instead of on a timeout.
                                         hold->released.wait_for(lock, std::chrono::seconds(5),
                                                                 [&] { return hold->release; });
                                         hold->restSent = true;
                                     }};
    });

    const auto heard = run(true);
    bool restSent = false;
    {
        std::lock_guard lock(hold->mutex);
        // Read under the same lock and before release is set. Once released, the handler sets
        // restSent as well, so a later read could report a rest that was sent only because the
        // test let it go.
        restSent = hold->restSent;
        hold->release = true;
    }
    // Wakes the handler so that it doesn't sit out the remainder of its five seconds.
    hold->released.notify_all();
    EXPECT_EQ(heard, (std::vector<std::string>{"found", "aborted"}));
    EXPECT_FALSE(restSent);
    EXPECT_FALSE(installed_);
    EXPECT_TRUE(!std::filesystem::exists(updates_) || updatesFolderEmpty());
}

// Compares the three kinds of check. A check the user started reports "up to date" and errors, a
// background check keeps both to itself but still makes offers, and an information check shows
// nothing even when it finds an update.
TEST_F(FeedUpdateFrameworkTest, TheUserDecidesOnAnOfferAndSeesOnlyTheirOwnCheck) {
    struct Case {
        const char* name;
        Check check;
        bool newer;
        bool signedFeed;
        // Has an effect only where an offer is made. Cases without one still say install, so an
        // installation that went ahead unasked would show up in installs.
        UpdateChoice answer;
        std::vector<std::string> heard;
        std::vector<std::string> shown;
        bool installs;
        std::optional<std::string> skips;
        bool installFails = false;
    };
    // In "install fails" the check runs in the background and yet the error is shown, because the
    // user had accepted the offer. The delegate hears "finished" there, not "aborted": the check
    // itself had succeeded.
    const Case cases[] = {
        {"install",
         Check::user,
         true,
         true,
         UpdateChoice::install,
         {"found", "will install", "finished"},
         {"offer 3.1"},
         true,
         std::nullopt},
        {"install fails",
         Check::background,
         true,
         true,
         UpdateChoice::install,
         {"found", "will install", "finished"},
         {"offer 3.1", "error"},
         true,
         std::nullopt,
         true},
        {"skip this version",
         Check::user,
         true,
         true,
         UpdateChoice::skipThisVersion,
         {"found", "finished"},
         {"offer 3.1"},
         false,
         "3.1"},
        {"later",
         Check::background,
         true,
         true,
         UpdateChoice::later,
         {"found", "finished"},
         {"offer 3.1"},
         false,
         std::nullopt},
        {"up to date",
         Check::user,
         false,
         true,
         UpdateChoice::install,
         {"not found", "finished"},
         {"up to date"},
         false,
         std::nullopt},
        {"up to date in the background",
         Check::background,
         false,
         true,
         UpdateChoice::install,
         {"not found", "finished"},
         {},
         false,
         std::nullopt},
        {"error",
         Check::user,
         true,
         false,
         UpdateChoice::install,
         {"aborted"},
         {"error"},
         false,
         std::nullopt},
        {"error in the background",
         Check::background,
         true,
         false,
         UpdateChoice::install,
         {"aborted"},
         {},
         false,
         std::nullopt},
        {"silent probe",
         Check::information,
         true,
         true,
         UpdateChoice::install,
         {"found", "finished"},
         {},
         false,
         std::nullopt},
    };
    serve("/tavrin_3.1.deb", std::string(package_.begin(), package_.end()));
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const Bytes feed = feedWith(packageEnclosure(item.newer ? 101 : 100, item.newer ? "3.1" : "3.0",
                                                     package_.size(), key_.sign(package_)));
        // The bad feed carries a well-formed signature by a key made on the spot, so the check
        // fails on the key and not on the signature's format.
        serveFeed(feed, item.signedFeed ? key_.sign(feed) : TestSigningKey().sign(feed));
        driver_ = std::make_shared<RecordingUserDriver>(item.answer);
        // Without these resets the skipped "3.1" of one case would still be there in "later", and
        // the package of "install" would look like an installation in the cases that expect none.
        installed_.reset();
        skipped_.reset();
        installFails_ = item.installFails;
        EXPECT_EQ(runCheck(item.check), item.heard);
        EXPECT_EQ(driver_->shown, item.shown);
        EXPECT_EQ(installed_.has_value(), item.installs);
        EXPECT_EQ(skipped_, item.skips);
    }
}

}  // namespace
}  // namespace platform
