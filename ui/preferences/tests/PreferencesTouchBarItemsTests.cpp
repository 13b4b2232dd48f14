/*
 * Tests the two touch bar popovers, one for the connection protocol and one for a Wi-Fi rule, each
 * wrapped around a picker. Both must offer the picker between flexible spaces and refuse an
 * identifier they don't know. A pick has to close the popover before the handler runs, and a
 * picker held on its own must still reach the handler once the popover item is released.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "facetta/ConnectionProtocolName.h"
#include "facetta/ProtocolPopoverItem.h"
#include "facetta/ProtocolSelectionItem.h"
#include "facetta/WiFiRuleTouchBarItems.h"
#include "facetta/touchbar/Controls.h"

namespace {

using facetta::touchbar::kFlexibleSpace;
using skyvet::WiFiRule;
using tessary::ConnectionProtocol;

// Buttons are found by their title, compared with the protocol's display name. Without a match
// nothing is tapped, and the caller sees it as a missing handler call.
void tapProtocol(const facetta::ProtocolSelectionItem& picker, ConnectionProtocol protocol) {
    for (const auto& button : picker.buttons()) {
        if (button->title == facetta::name(protocol)) button->tap();
    }
}

TEST(ProtocolPopoverItemTest, OffersThePickerCentredAndNothingElse) {
    auto item = facetta::ProtocolPopoverItem::create("protocol");
    const auto& bar = *item->popoverTouchBar();
    EXPECT_EQ(bar.defaultItemIdentifiers(),
              (std::vector<std::string>{std::string(kFlexibleSpace), "protocolItemIdentifier",
                                        std::string(kFlexibleSpace)}));
    // Compares pointers: the bar must hand out the very picker that protocolItem() returns, not an
    // equal one.
    EXPECT_EQ(item->popoverTouchBar()->item("protocolItemIdentifier"), item->protocolItem());
    EXPECT_EQ(item->makeItem(*item->popoverTouchBar(), "other"), nullptr);
}

TEST(ProtocolPopoverItemTest, APickRelabelsClosesThenCalls) {
    struct Case {
        const char* name;
        ConnectionProtocol configured;
        ConnectionProtocol chosen;
        bool itemGone;
    };
    // Picking the protocol already shown must still call the handler, so wg to wg expects one call
    // like the others.
    const Case cases[] = {
        {"another protocol", ConnectionProtocol::wg, ConnectionProtocol::sws, false},
        {"the protocol shown", ConnectionProtocol::wg, ConnectionProtocol::wg, false},
        {"the item gone", ConnectionProtocol::udp, ConnectionProtocol::tcp, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = facetta::ProtocolPopoverItem::create("protocol");
        std::vector<ConnectionProtocol> calls;
        // Starts as true, so the check below passes only if the handler ran and found the popover
        // closed or the item gone.
        bool shownAtCall = true;
        // The capture is weak because a strong one would keep the item alive through its own
        // handler, and the reset in the last case would release nothing.
        item->configure(c.configured, [&, weak = std::weak_ptr(item)](ConnectionProtocol protocol) {
            calls.push_back(protocol);
            const auto alive = weak.lock();
            shownAtCall = alive && alive->isPopoverShown();
        });
        EXPECT_EQ(item->collapsedRepresentationLabel(), facetta::name(c.configured));
        EXPECT_EQ(item->protocolItem()->selectedProtocol(), c.configured);
        item->showPopover();

        // Holds the picker by itself, so it can be tapped after the item is reset.
        const auto picker = item->protocolItem();
        if (c.itemGone) item.reset();
        tapProtocol(*picker, c.chosen);

        EXPECT_EQ(calls, std::vector<ConnectionProtocol>{c.chosen});
        EXPECT_FALSE(shownAtCall) << "the popover closes before the handler runs";
        if (item) {
            EXPECT_EQ(item->collapsedRepresentationLabel(), facetta::name(c.chosen));
        }
    }
}

TEST(WiFiRulePopoverItemTest, OffersThePickerCentredAndNothingElse) {
    auto item = facetta::WiFiRulePopoverItem::create("secured");
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->popoverTouchBar()->defaultItemIdentifiers(),
              (std::vector<std::string>{std::string(kFlexibleSpace), "wifiRuleItemIdentifier",
                                        std::string(kFlexibleSpace)}));
    EXPECT_EQ(item->popoverTouchBar()->item("wifiRuleItemIdentifier"), item->wifiSelectionItem());
    // The other popover's identifier is unknown here and gives null.
    EXPECT_EQ(item->makeItem(*item->popoverTouchBar(), "protocolItemIdentifier"), nullptr);
    EXPECT_EQ(item->wifiSelectionItem()->segmentedControl()->labels().size(), 4u);
    // Without a configure or select call the picker stands on skip.
    EXPECT_EQ(item->wifiSelectionItem()->selectedRule(), WiFiRule::skip);
}

TEST(WiFiRulePopoverItemTest, ATapClosesThenCallsAndASelectionCallsNothing) {
    auto item = facetta::WiFiRulePopoverItem::create("open");
    std::vector<WiFiRule> calls;
    bool shownAtCall = true;
    item->configure([&](WiFiRule rule) {
        calls.push_back(rule);
        // Reads the item through a reference, so it must not be reset before the last tap in this
        // test.
        shownAtCall = item->isPopoverShown();
    });
    const auto& segments = item->wifiSelectionItem()->segmentedControl();

    // Selecting from code moves the segment to index 3 but must not count as a pick.
    item->select(WiFiRule::ask);
    EXPECT_EQ(segments->selectedSegment(), 3u);
    EXPECT_EQ(item->wifiSelectionItem()->selectedRule(), WiFiRule::ask);
    EXPECT_TRUE(calls.empty());

    item->showPopover();
    // The taps go by position: these tests rely on connect at 0, skip at 2 and ask at 3, so a new
    // segment order means new indices.
    segments->tap(2);
    EXPECT_EQ(calls, std::vector<WiFiRule>{WiFiRule::skip});
    EXPECT_FALSE(shownAtCall);
    EXPECT_EQ(item->wifiSelectionItem()->selectedRule(), WiFiRule::skip);
}

TEST(WiFiRulePopoverItemTest, APickStillReachesTheHandlerWhenTheItemIsGone) {
    auto item = facetta::WiFiRulePopoverItem::create("open");
    std::vector<WiFiRule> calls;
    // Captures just the list, since the item is gone when the handler runs.
    item->configure([&](WiFiRule rule) { calls.push_back(rule); });
    const auto selection = item->wifiSelectionItem();
    item.reset();
    selection->segmentedControl()->tap(0);
    EXPECT_EQ(calls, std::vector<WiFiRule>{WiFiRule::connect});
}

}  // namespace
