/*
 * Builds a root window controller without a window and reads the touch bars of it and of its
 * content controller, checking their identifiers, items and the reuse of the same bar on a second
 * read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "facetta/RootViewController.h"
#include "facetta/RootWindowController.h"
#include "facetta/touchbar/TouchBar.h"
#include "facetta/touchbar/TouchBarItem.h"

namespace {

namespace touchbar = facetta::touchbar;
using RootBarIdentifiers = std::vector<std::string>;

// The window's bar only makes room; the root's names the product, then leaves room for the shown
// screen's items, and makes nothing the screens make.
TEST(RootTouchBar, TheWindowMakesRoomAndTheRootNamesTheProductFirst) {
    const auto window = facetta::RootWindowController::create();
    const auto windowBar = window->touchBar();
    EXPECT_EQ(windowBar->defaultItemIdentifiers(),
              RootBarIdentifiers{std::string(touchbar::kOtherItemsProxy)});
    EXPECT_TRUE(windowBar->items().empty());
    EXPECT_EQ(window->touchBar(), windowBar) << "made once";

    const auto root = window->contentViewController();
    const auto bar = root->touchBar();
    EXPECT_EQ(bar->defaultItemIdentifiers(),
              (RootBarIdentifiers{"appname", std::string(touchbar::kOtherItemsProxy)}));
    // The delegate is held weakly, so it is locked before the comparison; root keeps it alive
    // here.
    EXPECT_EQ(bar->delegate().lock(), root);
    const auto items = bar->items();
    ASSERT_EQ(items.size(), 1u);
    // The cast gives null for an item of another type, and the assertion below stops the test
    // before the pointer is used.
    const auto name = std::dynamic_pointer_cast<touchbar::CustomTouchBarItem>(items.front());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->identifier(), "appname");
    EXPECT_EQ(name->label(), "Tavrin");
    EXPECT_EQ(name->button(), nullptr) << "a label, nothing to tap";
    // An identifier that belongs to a screen's own items gets null from the root's bar.
    EXPECT_EQ(bar->item("groupItemIdentifier"), nullptr);
    EXPECT_EQ(root->touchBar(), bar) << "made once";
}

}  // namespace
