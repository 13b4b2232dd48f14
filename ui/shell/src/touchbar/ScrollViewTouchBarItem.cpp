/*
 * Lays out a scrolling row of buttons as a visual format string, with a flat list of controls
 * beside it. One setup takes plain buttons, the other takes groups with headings; each replaces
 * what the other left.
 */
#include "facetta/touchbar/ScrollViewTouchBarItem.h"

#include "facetta/touchbar/Controls.h"

namespace facetta::touchbar {

std::shared_ptr<ScrollViewTouchBarItem> ScrollViewTouchBarItem::create(std::string identifier) {
    return std::shared_ptr<ScrollViewTouchBarItem>(new ScrollViewTouchBarItem(std::move(identifier)));
}

void ScrollViewTouchBarItem::setup(std::vector<std::shared_ptr<ButtonModel>> buttons) {
    // An empty list leaves the earlier layout in place.
    if (buttons.empty()) return;
    std::string format = "H:|-8-";
    std::string previous;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const std::string name = "item" + std::to_string(i);
        format += "[" + name;
        // Ties each width to the button before, so all come out equal. Two buttons give
        // H:|-8-[item0]-8-[item1(==item0)]-8-|.
        if (!previous.empty()) format += "(==" + previous + ")";
        format += "]-8-";
        previous = name;
    }
    visualFormat_ = format + "|";
    // Headings left from a grouped setup would not match the new format.
    headings_.clear();
    controls_ = std::move(buttons);
}

void ScrollViewTouchBarItem::setup(std::vector<Group> groups) {
    if (groups.empty()) return;
    std::string format = "H:|-8-";
    std::string previous;  // runs across groups
    std::vector<QString> headings;
    std::vector<std::shared_ptr<ButtonModel>> controls;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        auto& [heading, buttons] = groups[g];
        format += "[title" + std::to_string(g) + "]-16-";
        headings.push_back(heading);
        for (std::size_t j = 0; j < buttons.size(); ++j) {
            const std::string name = "item" + std::to_string(g) + std::to_string(j);
            format += "[" + name;
            if (!previous.empty()) format += "(==" + previous + ")";
            // The wider gap closes a group: one group of two gives
            // H:|-8-[title0]-16-[item00]-8-[item01(==item00)]-32-|.
            format += j + 1 == buttons.size() ? "]-32-" : "]-8-";
            previous = name;
            controls.push_back(std::move(buttons[j]));
        }
    }
    visualFormat_ = format + "|";
    headings_ = std::move(headings);
    controls_ = std::move(controls);
}

}  // namespace facetta::touchbar
