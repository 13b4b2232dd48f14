/*
 * Checks the menu that LocationsMenuManager builds from the fixture's view model: its entries, its
 * single check mark and the handlers it calls. A test starts the view model, gets a wired manager
 * from the fixture, then picks entries and reads the menu back. Marks are compared as index paths,
 * one index per menu level, and the handlers leave their traces in a counter and a list of names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LocationsViewModelFixture.h"
#include "facetta/CustomActionRowItem.h"
#include "facetta/LocationsMenuManager.h"
#include "facetta/RegionRowItem.h"

namespace {

using namespace facetta;
using namespace facetta_locations_test;
using Path = LocationsMenuManager::IndexPath;

// Reads one level only; the titles of a submenu need a call of their own.
Strings titles(const std::vector<MenuEntry>& entries) {
    Strings result;
    for (const auto& entry : entries) result.push_back(entry.title.toStdString());
    return result;
}

// Walks the menu depth first, putting an entry before those in its submenu. The prefix is taken by
// value and copied per entry, so siblings do not see each other's index: the first entry under the
// third comes out as {2, 0}.
std::vector<Path> checkedPaths(const std::vector<MenuEntry>& entries, Path prefix = {}) {
    std::vector<Path> found;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto path = prefix;
        path.push_back(i);
        if (entries[i].checked) found.push_back(path);
        if (entries[i].submenu) {
            for (auto& inner : checkedPaths(*entries[i].submenu, path)) found.push_back(std::move(inner));
        }
    }
    return found;
}

class LocationsMenuTest : public LocationsViewModelTest {
protected:
    // The handlers are set before the reload, so that first reload already counts as one change.
    // The view model must have been started by the test, as the menu is filled from it here.
    std::shared_ptr<LocationsMenuManager> menu() {
        MenuEntry location;
        location.title = "Location";
        auto manager = LocationsMenuManager::create(location);
        manager->setViewModel(viewModel);
        manager->setChangeHandler([this] { ++changes; });
        // The manager keeps this handler, so a shared pointer to itself in the capture would be a
        // cycle and it would never be freed.
        manager->setSelectionHandler(
            [this, weak = std::weak_ptr(manager)](const std::shared_ptr<RegionRowItem>& region) {
                // The mark has moved before the handler hears the choice.
                chosen.push_back(region->identifier() +
                                 (checkedPaths(weak.lock()->locationsMenu()).empty() ? "" : " checked"));
            });
        // Both handlers write to the same list, so a custom action shows up there as its bare raw
        // value, with no " checked" after it.
        manager->setCustomActionHandler(
            [this](CustomActionNode node) { chosen.emplace_back(rawValue(node)); });
        manager->reloadMenu();
        return manager;
    }

    int changes = 0;
    Strings chosen;
};

// The protocol is set before the view model starts. Under it the double-VPN country is disabled
// yet keeps its submenu. A country with one region becomes a single entry such as "Germany -
// Berlin" that carries a payload, while one with several has a submenu and no payload.
TEST_F(LocationsMenuTest, Entries) {
    settora->setConnectionProtocolString("sws");
    started();
    const auto manager = menu();
    const auto& entries = manager->locationsMenu();
    EXPECT_EQ(titles(entries),
              (Strings{"Optimal Location", "Double VPN", " France\t", "Germany - Berlin", "Spain - Madrid"}));
    EXPECT_EQ(changes, 1);

    struct Case {
        std::size_t index;
        bool enabled;
        std::optional<Strings> submenu;
        bool payload;
    };
    const Case cases[] = {
        {0, true, std::nullopt, true},
        {1, false, Strings{"Double VPN - Double FR-DE", "Double VPN - Double X", "Double VPN - Double E"},
         false},
        {2, true, Strings{"France - Paris", "France - Lyon"}, false},
        {3, true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const auto& entry = entries[c.index];
        EXPECT_EQ(entry.enabled, c.enabled);
        // Compared as optionals, so an entry with no submenu differs from one whose submenu is
        // empty.
        EXPECT_EQ(entry.submenu ? std::optional(titles(*entry.submenu)) : std::nullopt, c.submenu);
        EXPECT_EQ(entry.payload.has_value(), c.payload);
    }
    // any_cast needs the exact stored type: a payload held as a pointer to the derived row type
    // would throw here. The payload is the region, not its country.
    const auto berlin = std::any_cast<std::shared_ptr<LocationRowItem>>(entries[3].payload);
    EXPECT_EQ(berlin->identifier(), Fixtures::berlin);
    ASSERT_TRUE(entries[2].icon.has_value());
    EXPECT_DOUBLE_EQ(entries[2].icon->deviceIndependentSize().width(), 22);
    // Only the optimal location's glyph takes the menu's text colour; flags keep theirs.
    EXPECT_TRUE(entries[0].templateIcon);
    EXPECT_FALSE(entries[2].templateIcon);
}

TEST_F(LocationsMenuTest, Choices) {
    started();
    const auto manager = menu();
    const Path paris{2, 0};  // regions in the forest's order
    const Path optimal{0};

    // Picking an entry moves the mark, renames the top item after the choice and then tells the
    // selection handler.
    manager->selectLocationItem(manager->locationsMenu()[2].submenu->at(0));
    EXPECT_EQ(checkedPaths(manager->locationsMenu()), std::vector<Path>{paris});
    EXPECT_EQ(manager->lastLocationItems(), std::vector<Path>{paris});
    EXPECT_EQ(manager->locationsMenuItem()->title, "France - Paris");
    EXPECT_TRUE(manager->locationsMenuItem()->icon.has_value());
    EXPECT_EQ(chosen, Strings{std::string(Fixtures::paris) + " checked"});

    manager->selectLocationItem(manager->locationsMenu()[0]);
    EXPECT_EQ(checkedPaths(manager->locationsMenu()), std::vector<Path>{optimal});
    EXPECT_EQ(chosen.back(), "optimalLocation");
    EXPECT_EQ(chosen.size(), 2u) << "the optimal location reaches only its own handler";
    EXPECT_EQ(manager->locationsMenuItem()->title, "Optimal Location");

    // Selecting by identifier returns the paths now marked; Berlin sits at the top level, so its
    // path has one index.
    EXPECT_EQ(manager->selectLocation(std::string(Fixtures::berlin)), std::vector<Path>{Path{3}});
    EXPECT_EQ(checkedPaths(manager->locationsMenu()), std::vector<Path>{Path{3}});

    // With no entry marked, the top item loses both its title and its icon instead of keeping
    // those of Berlin.
    EXPECT_TRUE(manager->selectLocation("").empty());
    EXPECT_TRUE(checkedPaths(manager->locationsMenu()).empty());
    EXPECT_EQ(manager->locationsMenuItem()->title, "");
    EXPECT_FALSE(manager->locationsMenuItem()->icon.has_value());
    EXPECT_EQ(changes, 5) << "one reload and four moves of the mark";
}

TEST_F(LocationsMenuTest, AReloadWithoutAViewModelEmptiesTheSubmenu) {
    started();
    const auto manager = menu();
    // Makes sure there were entries, so the emptiness below comes from the reload.
    ASSERT_FALSE(manager->locationsMenu().empty());
    // The menu can only empty if this drops the last owner, so the manager must not keep the view
    // model alive itself.
    viewModel.reset();
    manager->reloadMenu();
    EXPECT_TRUE(manager->locationsMenu().empty());
}

}  // namespace
