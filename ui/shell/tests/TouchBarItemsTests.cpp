/*
 * Checks the Touch Bar items and controls without a real bar, by tapping button models and reading
 * back titles, on states and layout strings. The layout tests compare the complete format string,
 * so a changed gap or numbering shows up. The selection tests separate changes made in code, which
 * stay silent, from taps, which call back. The bar test covers how items are requested from a
 * delegate, kept and looked up. Excluded protocols are shared static state, so the fixture that
 * uses them resets them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "facetta/CheckboxTouchBarItem.h"
#include "facetta/ConnectionProtocolName.h"
#include "facetta/ProtocolSelectionItem.h"
#include "facetta/touchbar/Controls.h"
#include "facetta/touchbar/ScrollViewTouchBarItem.h"
#include "facetta/touchbar/TouchBar.h"
#include "tessary/ProtocolsAvailabilityService.h"

namespace {

using facetta::touchbar::ButtonModel;
using tessary::ConnectionProtocol;

// Titles are the indexes "0", "1" and so on, and the buttons carry no action, since the layout
// tests depend on their number alone.
std::vector<std::shared_ptr<ButtonModel>> someButtons(std::size_t count) {
    std::vector<std::shared_ptr<ButtonModel>> buttons;
    for (std::size_t i = 0; i < count; ++i)
        buttons.push_back(
            std::make_shared<ButtonModel>(QString::number(i), ButtonModel::Type::onOff, nullptr));
    return buttons;
}

TEST(ScrollViewTouchBarItemTest, LaysRowsOutWithFixedGaps) {
    struct Case {
        const char* name;
        std::vector<std::size_t> groups;  // a flat row when `flat`
        bool flat;
        std::string format;
    };
    // A flat row names its views item0, item1 and ends with a gap of 8. Groups number both levels,
    // so item10 is the first button of the second group, and end with 32. Each button is as wide
    // as the one before it, even across groups: item10 refers to item00. With nothing to lay out
    // the format is empty.
    const Case cases[] = {
        {"one view", {1}, true, "H:|-8-[item0]-8-|"},
        {"three views", {3}, true, "H:|-8-[item0]-8-[item1(==item0)]-8-[item2(==item1)]-8-|"},
        {"a group of one and of two",
         {1, 2},
         false,
         "H:|-8-[title0]-16-[item00]-32-[title1]-16-[item10(==item00)]-8-[item11(==item10)]-32-|"},
        {"no views", {0}, true, ""},
        {"no groups", {}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = facetta::touchbar::ScrollViewTouchBarItem::create("row");
        std::size_t controls = 0;
        // A flat case must hold one count because front() needs an element. That is why "no views"
        // is {0} while "no groups" can be {}.
        if (c.flat) {
            item->setup(someButtons(c.groups.front()));
            controls = c.groups.front();
        } else {
            std::vector<facetta::touchbar::ScrollViewTouchBarItem::Group> groups;
            for (const auto count : c.groups) {
                groups.emplace_back(QStringLiteral("heading"), someButtons(count));
                controls += count;
            }
            item->setup(std::move(groups));
        }
        EXPECT_EQ(item->visualFormat(), c.format);
        EXPECT_EQ(item->controls().size(), controls);
    }
}

class ProtocolSelectionItemTest : public ::testing::Test {
protected:
    // The exclusions are static and would otherwise carry over into the next test in the same
    // process.
    ~ProtocolSelectionItemTest() override { tessary::ProtocolsAvailabilityService::setExcludedProtocols({}); }

    static std::vector<QString> onTitles(const facetta::ProtocolSelectionItem& item) {
        std::vector<QString> titles;
        for (const auto& button : item.buttons()) {
            if (button->isOn) titles.push_back(button->title);
        }
        return titles;
    }
};

TEST_F(ProtocolSelectionItemTest, GroupsProxiesBeforeVPNsAndLeavesOutEmptyGroups) {
    auto all = facetta::ProtocolSelectionItem::create("protocols");
    // With nothing excluded there are two groups of 1 and 4 buttons, five in all, and the sws
    // button stands alone in the first.
    EXPECT_EQ(all->visualFormat(),
              "H:|-8-[title0]-16-[item00]-32-[title1]-16-[item10(==item00)]-8-[item11(==item10)]-8-"
              "[item12(==item11)]-8-[item13(==item12)]-32-|");
    ASSERT_EQ(all->buttons().size(), 5u);
    EXPECT_EQ(all->buttons().front()->title, facetta::name(ConnectionProtocol::sws));
    EXPECT_EQ(all->headings().size(), 2u);

    // Excluding sws empties the first group, so its heading goes as well and the remaining group
    // moves up: title1 becomes title0, and item10 to item13 become item00 to item03.
    tessary::ProtocolsAvailabilityService::setExcludedProtocols({ConnectionProtocol::sws});
    auto vpnOnly = facetta::ProtocolSelectionItem::create("protocols");
    EXPECT_EQ(
        vpnOnly->visualFormat(),
        "H:|-8-[title0]-16-[item00]-8-[item01(==item00)]-8-[item02(==item01)]-8-[item03(==item02)]-32-|");
    EXPECT_EQ(vpnOnly->headings().size(), 1u);
}

TEST_F(ProtocolSelectionItemTest, ShowsTheSelectedProtocolsButtonAlone) {
    tessary::ProtocolsAvailabilityService::setExcludedProtocols({ConnectionProtocol::sws});
    auto item = facetta::ProtocolSelectionItem::create("protocols");
    // What a new item reports before any selection has been set, here with sws excluded.
    EXPECT_EQ(item->selectedProtocol(), ConnectionProtocol::ipsec);
    item->setSelectedProtocol(ConnectionProtocol::wg);
    EXPECT_EQ(onTitles(*item), std::vector<QString>{facetta::name(ConnectionProtocol::wg)});
    // Excluded: no button carries it, so none is on.
    item->setSelectedProtocol(ConnectionProtocol::sws);
    // The selection is stored apart from the buttons: sws is still returned although no button can
    // show it.
    EXPECT_TRUE(onTitles(*item).empty());
    EXPECT_EQ(item->selectedProtocol(), ConnectionProtocol::sws);
}

// A tap reports once even when it picks the protocol already selected. A title that maps to no
// protocol reports the current selection again, so tcp stays tcp.
TEST_F(ProtocolSelectionItemTest, ReportsEachPick) {
    struct Case {
        const char* name;
        ConnectionProtocol before;
        std::optional<ConnectionProtocol> tapped;  // none: a button whose title no protocol has
        ConnectionProtocol reported;
    };
    const Case cases[] = {
        {"another protocol", ConnectionProtocol::ipsec, ConnectionProtocol::udp, ConnectionProtocol::udp},
        {"the same protocol", ConnectionProtocol::wg, ConnectionProtocol::wg, ConnectionProtocol::wg},
        {"an unmapped title", ConnectionProtocol::tcp, std::nullopt, ConnectionProtocol::tcp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = facetta::ProtocolSelectionItem::create("protocols");
        std::vector<ConnectionProtocol> reported;
        // Installed before the starting protocol is set. The single entry expected below therefore
        // also proves that setSelectedProtocol() does not call the handler.
        item->setSelectionChangedHandler([&](ConnectionProtocol protocol) { reported.push_back(protocol); });
        item->setSelectedProtocol(c.before);
        // The last button is used by the unmapped case alone, which renames it so that its title
        // matches no protocol.
        auto& sender = *item->buttons().back();
        if (c.tapped) {
            for (const auto& button : item->buttons()) {
                if (button->title == facetta::name(*c.tapped)) button->tap();
            }
        } else {
            // A title of a language no longer in use.
            sender.title = QStringLiteral("Protokoll");
            sender.tap();
        }
        EXPECT_EQ(reported, std::vector<ConnectionProtocol>{c.reported});
        EXPECT_EQ(item->selectedProtocol(), c.reported);
        const auto on = onTitles(*item);
        // The on state follows the button tapped, not the protocol: in the unmapped case
        // "Protokoll" is on while the selection is tcp. The assertion also guards front() below.
        ASSERT_EQ(on.size(), 1u) << "the tapped button alone is on";
        EXPECT_EQ(on.front(), c.tapped ? facetta::name(*c.tapped) : QStringLiteral("Protokoll"));
    }
}

TEST(CheckboxTouchBarItemTest, OnlyATapCallsBack) {
    auto item = facetta::CheckboxTouchBarItem::create("checkbox");
    std::vector<bool> heard;
    // The callback is in place before isOn(true) runs, so the empty list below shows that setting
    // the state in code is silent.
    item->title(QStringLiteral("Kill Switch")).callback([&](bool on) { heard.push_back(on); }).isOn(true);
    EXPECT_TRUE(item->isOn());
    EXPECT_TRUE(item->button()->isOn);
    EXPECT_EQ(item->button()->title, QStringLiteral("Kill Switch"));
    EXPECT_TRUE(heard.empty());

    // The box starts on, so the first tap reports false and the second true, leaving it on again.
    item->button()->tap();
    item->button()->tap();
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    EXPECT_TRUE(item->isOn());
}

// Logs each identifier it is asked for, including "none", which it refuses with a null item.
// Repeated requests therefore stay visible.
class RecordingBarDelegate : public facetta::touchbar::TouchBarDelegate {
public:
    std::shared_ptr<facetta::touchbar::TouchBarItem> makeItem(facetta::touchbar::TouchBar&,
                                                              const std::string& identifier) override {
        asked.push_back(identifier);
        if (identifier == "none") return nullptr;
        return facetta::touchbar::CustomTouchBarItem::withButton(
            identifier, std::make_shared<ButtonModel>(QString(), ButtonModel::Type::momentary, nullptr));
    }
    std::vector<std::string> asked;
};

TEST(TouchBarTest, MakesItemsThroughItsDelegateOnceAndSkipsSpaces) {
    auto delegate = std::make_shared<RecordingBarDelegate>();
    auto bar = facetta::touchbar::TouchBar::create(
        delegate, {"a", std::string(facetta::touchbar::kFlexibleSpace), "none", "b",
                   std::string(facetta::touchbar::kOtherItemsProxy)});
    const auto first = bar->items();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]->identifier(), "a");
    EXPECT_EQ(first[1]->identifier(), "b");
    EXPECT_EQ(bar->items(), first) << "items are kept once made";
    // The first items() call asks for a, none and b; the flexible space and the other-items proxy
    // are never passed on. The second call reuses a and b but asks for "none" again, because a
    // refusal is not remembered.
    EXPECT_EQ(delegate->asked, (std::vector<std::string>{"a", "none", "b", "none"}));

    // The bar does not keep its delegate alive. This delegate would have made an item for "c", so
    // the null shows it is no longer reached, while "a" still comes from the kept items.
    delegate.reset();
    EXPECT_EQ(bar->item("c"), nullptr) << "no delegate, no new items";
    EXPECT_EQ(bar->item("a"), first[0]);
}

TEST(TouchBarControlsTest, DisabledButtonsAndSegmentsOutsideDoNothing) {
    int actions = 0;
    // The button and the segmented control below share one counter, so the later zero covers both.
    ButtonModel button(QStringLiteral("b"), ButtonModel::Type::onOff, [&](ButtonModel&) { ++actions; });
    button.isEnabled = false;
    button.tap();
    EXPECT_FALSE(button.isOn);
    EXPECT_EQ(actions, 0);

    facetta::touchbar::SegmentedControl segments({QStringLiteral("x"), QStringLiteral("y")},
                                                 [&](facetta::touchbar::SegmentedControl&) { ++actions; });
    segments.setSelectedSegment(1);
    EXPECT_EQ(segments.selectedSegment(), 1u);
    // With two segments the valid indexes are 0 and 1. Tapping 2 runs no action, and selecting 5
    // in code clears the selection instead of leaving it at 1. Tapping 0 is in range, so it both
    // selects and runs the action, the only one counted.
    segments.tap(2);
    segments.setSelectedSegment(5);
    EXPECT_EQ(segments.selectedSegment(), std::nullopt);
    EXPECT_EQ(actions, 0);
    segments.tap(0);
    EXPECT_EQ(segments.selectedSegment(), 0u);
    EXPECT_EQ(actions, 1);
}

}  // namespace
