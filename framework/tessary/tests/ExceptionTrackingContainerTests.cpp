/*
 * Checks two routes into an ErrorsTracking implementation: breadcrumbs sent through the static
 * ExceptionTrackingContainer, and errors passed to the tracker's own handle(). A recording tracker
 * stores what arrives at its two overrides, so a test sends something and then compares the stored
 * lists. The container's saved tracker is state shared by the whole process, so the fixture clears
 * it after each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/error/Error.h"
#include "tessary/ErrorsTracking.h"
#include "tessary/EventCategory.h"
#include "tessary/ExceptionTrackingContainer.h"

namespace {

using namespace tessary;

class RecordingTracker : public ErrorsTracking {
public:
    struct Info {
        std::string text;
        EventCategory category;
        std::optional<Data> data;
        // Lets EXPECT_EQ compare whole vectors of entries, the optional data included.
        bool operator==(const Info&) const = default;
    };

    void record(const platform::Error& error, const std::optional<Data>& data) override {
        // Domain and code are joined into one text, so code -1009 in NSURLErrorDomain is stored as
        // "NSURLErrorDomain -1009"; the message is not kept.
        records.emplace_back(error.domain() + " " + std::to_string(error.code()), data);
    }
    void addInfo(const std::string& text, EventCategory category, const std::optional<Data>& data) override {
        infos.push_back({text, category, data});
    }

    std::vector<std::pair<std::string, std::optional<Data>>> records;
    std::vector<Info> infos;
};

class ExceptionTrackingTest : public testing::Test {
protected:
    void TearDown() override { ExceptionTrackingContainer::setSaved(nullptr); }
};

TEST_F(ExceptionTrackingTest, BreadcrumbsReachTheSavedTrackerOnly) {
    auto first = std::make_shared<RecordingTracker>();
    ExceptionTrackingContainer::setSaved(first);
    ExceptionTrackingContainer::addInfo("VPN Connected", EventCategory::vpn);
    ExceptionTrackingContainer::addInfo("Start Connection", EventCategory::vpn,
                                        ErrorsTracking::Data{{"region", "de"}, {"protocol", "wg"}});
    ExceptionTrackingContainer::setSaved(nullptr);
    // With null saved, this call has to be harmless. The tracker saved before is still alive, so a
    // breadcrumb that wrongly reached it would show up as a third entry.
    ExceptionTrackingContainer::addInfo("dropped", EventCategory::helper);

    EXPECT_EQ(ExceptionTrackingContainer::saved(), nullptr);
    EXPECT_EQ(first->infos, (std::vector<RecordingTracker::Info>{
                                {"VPN Connected", EventCategory::vpn, std::nullopt},
                                {"Start Connection", EventCategory::vpn,
                                 ErrorsTracking::Data{{"region", "de"}, {"protocol", "wg"}}}}));
}

TEST_F(ExceptionTrackingTest, HandleReachesRecord) {
    RecordingTracker tracker;
    const platform::Error error("NSURLErrorDomain", -1009, "offline");
    tracker.handle(error);
    tracker.handle(error, {{"data", "header"}});
    ASSERT_EQ(tracker.records.size(), 2u);
    // Data left out by the caller has to arrive as an empty optional, not as empty Data.
    EXPECT_EQ(tracker.records[0],
              std::make_pair(std::string("NSURLErrorDomain -1009"), std::optional<ErrorsTracking::Data>()));
    EXPECT_EQ(tracker.records[1].second, (ErrorsTracking::Data{{"data", "header"}}));
}

}  // namespace
