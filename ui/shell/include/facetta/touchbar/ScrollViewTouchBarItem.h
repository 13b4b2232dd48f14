#pragma once

#include <QString>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "facetta/touchbar/TouchBarItem.h"

namespace facetta::touchbar {

// A scrolling row of buttons with fixed gaps, flat or under headings. The row is kept as the
// visual-format text of its horizontal layout and the controls in it.
class ScrollViewTouchBarItem : public CustomTouchBarItem {
public:
    using Group = std::pair<QString, std::vector<std::shared_ptr<ButtonModel>>>;

    static std::shared_ptr<ScrollViewTouchBarItem> create(std::string identifier);

    // An 8-point margin and gaps; each button as wide as its left neighbour. No buttons: no change.
    void setup(std::vector<std::shared_ptr<ButtonModel>> buttons);
    // Each heading followed by 16 points, buttons of a group by 8, a group's last button by 32.
    void setup(std::vector<Group> groups);

    // Empty until laid out.
    const std::string& visualFormat() const { return visualFormat_; }
    const std::vector<QString>& headings() const { return headings_; }
    const std::vector<std::shared_ptr<ButtonModel>>& controls() const { return controls_; }

protected:
    explicit ScrollViewTouchBarItem(std::string identifier) : CustomTouchBarItem(std::move(identifier)) {}

private:
    std::string visualFormat_;
    std::vector<QString> headings_;
    std::vector<std::shared_ptr<ButtonModel>> controls_;
};

}  // namespace facetta::touchbar
