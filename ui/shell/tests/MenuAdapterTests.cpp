/*
 * Runs MenuAdapter against real QMenu objects and reads the result back from the menu's actions,
 * icons and triggers. The fixtures build entry lists whose choices carry an int payload, and the
 * handlers collect those payloads or count calls, so a lost, doubled or stale connection shows up
 * as a wrong list or number. Both ways of filling a menu are covered: rebuild, and update, which
 * keeps the existing actions as long as the shape is the same. Icon tests sample the middle pixel
 * of a pixmap asked for in one given mode.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <string>
#include <vector>

#include "facetta/AppearancePalette.h"
#include "facetta/MenuAdapter.h"
#include "platform/desktop/Appearance.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::MenuAdapter;
using facetta::MenuEntry;

// The payload is stored as an int, and handlers must read it back with std::any_cast<int>; another
// stored type would make that cast throw.
MenuEntry choice(QString title, int payload, bool checked = false) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.payload = payload;
    entry.checked = checked;
    return entry;
}

// Gives each kind of entry a fixed place that the tests index by: 0 header, 1 plain choice, 2
// separator, 3 disabled entry with a submenu. Only the three choices get a payload (1, 2 and 3),
// so a handler that casts to int would throw if the header or the country were handed to it.
std::vector<MenuEntry> entries() {
    MenuEntry country;
    country.title = "France";
    country.enabled = false;
    country.submenu = std::vector{choice("France - Paris", 2), choice("France - Lyon", 3, true)};
    MenuEntry header;
    header.header = true;
    header.title = "Locations";
    return {header, choice("Optimal Location", 1), MenuEntry::makeSeparator(), country};
}

TEST(MenuAdapterTests, ARebuildLeavesOneActionAndOneConnectionPerEntry) {
    QMenu menu;
    std::vector<int> chosen;
    {
        // The adapter lives in an inner scope so that it is destroyed before the menu, which lets
        // the last check see what its destructor leaves behind.
        MenuAdapter adapter(menu);
        // The second pass must replace what the first one made. Adding to it would give 8 actions
        // instead of 4, and a surviving first connection would push a payload twice.
        for (int build = 0; build < 2; ++build) {
            adapter.rebuild(entries(), [&chosen](const MenuEntry& entry) {
                chosen.push_back(std::any_cast<int>(entry.payload));
            });
        }
        const auto actions = menu.actions();
        // This must be an ASSERT, because the lines below index the list up to 3.
        ASSERT_EQ(actions.size(), 4);
        EXPECT_FALSE(actions[0]->isSeparator()) << "a header keeps its title where a tray host shows it";
        EXPECT_EQ(actions[0]->text(), "Locations");
        EXPECT_EQ(actions[1]->text(), "Optimal Location");
        EXPECT_TRUE(actions[2]->isSeparator());
        EXPECT_FALSE(actions[3]->isEnabled());
        QMenu* submenu = actions[3]->menu();
        ASSERT_NE(submenu, nullptr);
        ASSERT_EQ(submenu->actions().size(), 2);
        EXPECT_TRUE(submenu->actions()[1]->isChecked());
        EXPECT_FALSE(submenu->actions()[0]->isChecked());

        actions[0]->trigger();  // a header is no choice
        actions[1]->trigger();
        // The submenu's first choice carries 2. With the header and the country silent, the four
        // triggers leave exactly 1 and 2, in the order they were fired.
        submenu->actions()[0]->trigger();
        actions[3]->trigger();  // opens its submenu; no choice
        EXPECT_EQ(chosen, (std::vector{1, 2}));
    }
    EXPECT_TRUE(menu.actions().isEmpty()) << "the adapter takes its entries with it";
}

// A disabled header is drawn greyed; an enabled one is not.
TEST(MenuAdapterTests, AHeaderIsEnabledAsItsEntrySays) {
    // Menu and adapter are created anew for each value, so the second pass can't inherit an
    // enabled state from the first.
    for (const bool enabled : {true, false}) {
        QMenu menu;
        MenuAdapter adapter(menu);
        MenuEntry header;
        header.header = true;
        header.title = "VPN";
        header.enabled = enabled;
        adapter.rebuild({header, choice("WireGuard", 1)}, [](const MenuEntry&) {});
        ASSERT_EQ(menu.actions().size(), 2);
        EXPECT_EQ(menu.actions()[0]->isEnabled(), enabled);
        EXPECT_TRUE(menu.actions()[1]->isEnabled()) << "the choices under it stay enabled";
    }
}

// An interface image is white; drawn as it is, it vanishes on a light menu. It takes the menu's
// title colours instead, while a flag keeps its own.
TEST(MenuAdapterTests, TemplateIconsTakeTheMenuTitleColoursAndFlagsKeepTheirs) {
    // The image holds 36 by 24 pixels and, at ratio 2, counts as 18 by 12 units, the size the icon
    // is asked for below. No scaling should then blur the sampled colour.
    QImage shape(QSize(18, 12) * 2, QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(2);
    shape.fill(Qt::white);
    QImage flag = shape;
    flag.fill(QColor(200, 16, 46));
    MenuEntry optimal = choice("Optimal Location", 1);
    optimal.icon = shape;
    // This flag is the only thing besides the picture's colour that sets the two icons apart; the
    // region entry leaves it at its default.
    optimal.templateIcon = true;
    MenuEntry region = choice("France - Paris", 2);
    region.icon = flag;

    for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
        SCOPED_TRACE(scheme == platform::ColorScheme::dark ? "dark" : "light");
        const QPalette palette = facetta::applicationPalette(scheme, QColor(40, 90, 200));
        QMenu menu;
        // The palette goes in before the rebuild, so the adapter finds these colours on the menu
        // when it makes the icons.
        menu.setPalette(palette);
        MenuAdapter adapter(menu);
        adapter.rebuild({optimal, region}, [](const MenuEntry&) {});
        const auto actions = menu.actions();
        ASSERT_EQ(actions.size(), 2);
        // Samples the centre, pixel (18, 12) of 36 by 24, away from the edges. The ratio check
        // makes sure the icon answered with a full-resolution picture.
        const auto middle = [](const QIcon& icon, QIcon::Mode mode) {
            const QImage image = icon.pixmap(QSize(18, 12), 2.0, mode).toImage();
            EXPECT_EQ(image.devicePixelRatio(), 2.0);
            return testbed_desktop::pixelAt(image, image.width() / 2, image.height() / 2);
        };
        const QColor plain = middle(actions[0]->icon(), QIcon::Normal);
        EXPECT_TRUE(testbed_desktop::nearColor(plain, palette.color(QPalette::Text)))
            << testbed_desktop::rgbaText(plain);
        // Active is the mode for an entry under the pointer, where the background is the highlight
        // and the ordinary text colour could be hard to see.
        const QColor pointed = middle(actions[0]->icon(), QIcon::Active);
        EXPECT_TRUE(testbed_desktop::nearColor(pointed, palette.color(QPalette::HighlightedText)))
            << testbed_desktop::rgbaText(pointed);
        const QColor flagColour = middle(actions[1]->icon(), QIcon::Normal);
        EXPECT_TRUE(testbed_desktop::nearColor(flagColour, QColor(200, 16, 46)))
            << testbed_desktop::rgbaText(flagColour);
    }
}

// The status line is disabled (it is no choice) yet its dot tells the state: Qt would grey it.
TEST(MenuAdapterTests, ADisabledEntrysStateDotKeepsItsColourWhereAFlagGreys) {
    QImage dot(QSize(10, 10) * 2, QImage::Format_ARGB32_Premultiplied);
    dot.setDevicePixelRatio(2);
    dot.fill(QColor(40, 167, 69));
    for (const bool keeps : {true, false}) {
        QMenu menu;
        MenuAdapter adapter(menu);
        MenuEntry status;
        status.title = "VPN is on";
        status.enabled = false;
        status.icon = dot;
        status.iconKeepsColour = keeps;
        adapter.rebuild({status}, [](const MenuEntry&) {});
        // The pixmap is asked for in Disabled mode explicitly, since QIcon::pixmap knows nothing
        // of the action's own enabled state.
        const QImage shown = menu.actions()[0]->icon().pixmap(QSize(10, 10), 2.0, QIcon::Disabled).toImage();
        const QColor middle = testbed_desktop::pixelAt(shown, shown.width() / 2, shown.height() / 2);
        // The comparison works both ways: with the flag set the colour must survive, and without
        // it the colour must have changed, so an adapter that ignored the flag would fail one of
        // the two passes.
        EXPECT_EQ(testbed_desktop::nearColor(middle, QColor(40, 167, 69)), keeps)
            << testbed_desktop::rgbaText(middle);
    }
}

// What a menu shows, level by level: titles, marks and enabled states of its actions.
void expectMenuShows(const QMenu& menu, const std::vector<MenuEntry>& expected) {
    const auto actions = menu.actions();
    // A failed ASSERT leaves only this function, not the test that called it. It still guards the
    // indexing below.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size())) << menu.title().toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& entry = expected[i];
        const QAction& action = *actions[static_cast<qsizetype>(i)];
        SCOPED_TRACE(entry.title.toStdString());
        EXPECT_EQ(action.isSeparator(), entry.separator);
        // For a separator only its being one is compared; its text and states are left out.
        if (entry.separator) continue;
        EXPECT_EQ(action.text(), entry.title);
        EXPECT_EQ(action.isEnabled(), entry.enabled);
        EXPECT_EQ(action.isChecked(), entry.checked);
        EXPECT_EQ(action.menu() != nullptr, entry.submenu.has_value());
        // The null check is needed although the line above compares the same thing, because a
        // failed EXPECT doesn't stop the run.
        if (entry.submenu && action.menu() != nullptr) expectMenuShows(*action.menu(), *entry.submenu);
    }
}

// A tray menu changes with the connection while it may be open: a change of the same shape must
// neither close it nor swap the actions a tray host has exported; another shape rebuilds.
TEST(MenuAdapterTests, AnUpdateOfTheSameShapeKeepsTheActionsAndTheOpenMenu) {
    QMenu menu;
    MenuAdapter adapter(menu);
    std::vector<int> chosen;
    const auto handler = [&chosen](const MenuEntry& entry) {
        chosen.push_back(std::any_cast<int>(entry.payload));
    };
    // The menu is still empty here, so this first update has to build everything.
    adapter.update(entries(), handler);
    expectMenuShows(menu, entries());
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return menu.isVisible(); }));
    // Holds the action pointers, not copies of the actions. Comparing this list later therefore
    // proves identity: equal titles on new actions would not pass.
    const auto actions = menu.actions();
    QMenu* submenu = actions[3]->menu();
    const auto subactions = submenu->actions();

    auto changed = entries();
    changed[0].title = "Places";
    changed[1].title = "Fastest";
    changed[1].payload = 7;
    changed[3].enabled = true;
    (*changed[3].submenu)[0].checked = true;
    (*changed[3].submenu)[0].payload = 8;
    (*changed[3].submenu)[1].checked = false;
    // Titles, payloads, marks and enabled states differ now, but the counts (4 and 2) and the
    // kinds of entry don't, so this has the same shape.
    adapter.update(changed, handler);
    expectMenuShows(menu, changed);
    EXPECT_EQ(menu.actions(), actions);
    EXPECT_EQ(submenu->actions(), subactions);
    EXPECT_TRUE(menu.isVisible());
    // The handler must see payload 7, not the 1 this action was built with, and 8 instead of 2 for
    // the submenu's choice.
    actions[1]->trigger();
    subactions[0]->trigger();
    EXPECT_EQ(chosen, (std::vector{7, 8})) << "triggers hand over the entries as last given";

    // A longer submenu rebuilds that submenu only.
    changed[3].submenu->push_back(choice("France - Nice", 9));
    // The submenu grows from 2 to 3 entries. From here on the saved subactions may point to
    // deleted actions and must not be used; the top-level list must still match.
    adapter.update(changed, handler);
    expectMenuShows(menu, changed);
    EXPECT_EQ(menu.actions(), actions);
    EXPECT_TRUE(menu.isVisible());
    // A longer menu rebuilds it.
    changed.push_back(choice("Quit", 10));
    // The top level goes from 4 to 5 entries, so the saved action list is no longer compared, nor
    // is the menu expected to stay open.
    adapter.update(changed, handler);
    expectMenuShows(menu, changed);
    menu.hide();
}

TEST(MenuAdapterTests, ATriggerCallsTheHandlerOnceAfterManyUpdatesAndRebuilds) {
    QMenu menu;
    MenuAdapter adapter(menu);
    int calls = 0;
    const auto handler = [&calls](const MenuEntry&) { ++calls; };
    auto longer = entries();
    longer.push_back(choice("Quit", 10));
    // Each round goes through a same-shape update, a change of shape from 4 to 5 entries, and a
    // forced rebuild back to 4. Any connection left over along the way would add calls below.
    for (int round = 0; round < 4; ++round) {
        adapter.update(entries(), handler);
        adapter.update(entries(), handler);
        adapter.update(longer, handler);
        adapter.rebuild(entries(), handler);
    }
    adapter.update(longer, handler);
    // Three different choices are triggered once: one at the top, one in the submenu, and Quit,
    // which exists only in the longer list. That makes 3 calls.
    menu.actions()[1]->trigger();
    menu.actions()[3]->menu()->actions()[0]->trigger();
    menu.actions()[4]->trigger();
    EXPECT_EQ(calls, 3);
}

}  // namespace
