#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "facetta/MenuEntry.h"

class QComboBox;

namespace facetta {

// Fills a pop-up from entries: headers as disabled items, separators, every other entry an item
// that keeps its payload. A filled pop-up has no current item until a title is selected, and a
// title no item carries leaves it without one, so "nothing chosen" never reads as the first item.
class PopUpAdapter {
public:
    // The pop-up outlives the adapter.
    explicit PopUpAdapter(QComboBox& popUp);
    PopUpAdapter(const PopUpAdapter&) = delete;
    PopUpAdapter& operator=(const PopUpAdapter&) = delete;

    // Plain choices, each carrying its own title.
    static std::vector<MenuEntry> titled(const std::vector<QString>& titles);

    QComboBox& popUp() const { return popUp_; }

    void fill(const std::vector<MenuEntry>& entries);
    // The first choosable item with exactly that title; false, and no current item, for none.
    bool selectTitle(const QString& title);
    // The first choosable item, when there is one.
    void selectFirst();
    // The entry of the current item; none without one.
    std::optional<MenuEntry> selected() const;
    // The entry behind an item position of the pop-up; none for a header, separator or no item.
    std::optional<MenuEntry> entryAt(int index) const;

private:
    QComboBox& popUp_;
    std::vector<MenuEntry> entries_;
};

}  // namespace facetta
