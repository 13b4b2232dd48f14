/*
 * Sends events through the shared recorder with no delegate, a live one, a cleared one and a
 * destroyed one. Only the event sent to the live delegate may arrive, and its name and payload are
 * then checked.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tessary/EngineEvent.h"
#include "tessary/EventsRecorder.h"

namespace {

using namespace tessary;

class RecordingDelegate : public EventsRecorderDelegate {
public:
    // Keeps a copy, since the reference need not outlive the call.
    void record(const EngineEvent& event) override { events.push_back(event); }
    std::vector<EngineEvent> events;
};

TEST(EventsRecorder, HandsEventsToALiveDelegateOnly) {
    auto recorder = EventsRecorder::shared();
    recorder->record(EngineEvent::connectionSuccess("nowhere"));  // no delegate: dropped

    auto delegate = std::make_shared<RecordingDelegate>();
    recorder->setDelegate(delegate);
    recorder->record(EngineEvent::connectionFailure("Germany", "timed out"));
    // The event after this must not reach the old delegate, whose count has to stay 1.
    recorder->setDelegate({});
    recorder->record(EngineEvent::connectionSuccess("Germany"));

    auto gone = std::make_shared<RecordingDelegate>();
    recorder->setDelegate(gone);
    // Destroys the delegate only if the recorder holds no owning pointer; the next event then has
    // to be dropped.
    gone.reset();
    recorder->record(EngineEvent::connectionSuccess("Germany"));

    ASSERT_EQ(delegate->events.size(), 1u);
    const auto& event = delegate->events.front();
    EXPECT_EQ(event.kind, EngineEvent::Kind::connectionFailure);
    EXPECT_EQ(event.name, "vpn_connection_failure");
    EXPECT_EQ(event.payload,
              (std::map<std::string, std::string>{{"location", "Germany"}, {"message", "timed out"}}));
    EXPECT_TRUE(event.measurements.empty());
    EXPECT_EQ(EngineEvent::connectionSuccess("Germany").name, "vpn_connection_success");
    EXPECT_EQ(EngineEvent::connectionSuccess("Germany").payload,
              (std::map<std::string, std::string>{{"location", "Germany"}}));
}

}  // namespace
