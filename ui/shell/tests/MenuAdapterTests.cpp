#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <string>
#include <vector>

#include "facetta/MenuAdapter.h"

namespace {

using facetta::MenuAdapter;
using facetta::MenuEntry;

MenuEntry choice(QString title, int payload, bool checked = false) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.payload = payload;
    entry.checked = checked;
    return entry;
}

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
        MenuAdapter adapter(menu);
        for (int build = 0; build < 2; ++build) {
            adapter.rebuild(entries(), [&chosen](const MenuEntry& entry) {
                chosen.push_back(std::any_cast<int>(entry.payload));
            });
        }
        const auto actions = menu.actions();
        ASSERT_EQ(actions.size(), 4);
        EXPECT_TRUE(actions[0]->isSeparator()) << "a section header";
        EXPECT_EQ(actions[1]->text(), "Optimal Location");
        EXPECT_TRUE(actions[2]->isSeparator());
        EXPECT_FALSE(actions[3]->isEnabled());
        QMenu* submenu = actions[3]->menu();
        ASSERT_NE(submenu, nullptr);
        ASSERT_EQ(submenu->actions().size(), 2);
        EXPECT_TRUE(submenu->actions()[1]->isChecked());
        EXPECT_FALSE(submenu->actions()[0]->isChecked());

        actions[1]->trigger();
        submenu->actions()[0]->trigger();
        actions[3]->trigger();  // opens its submenu; no choice
        EXPECT_EQ(chosen, (std::vector{1, 2}));
    }
    EXPECT_TRUE(menu.actions().isEmpty()) << "the adapter takes its entries with it";
}

}  // namespace
