/*
 * Maps a list of menu entries onto a QComboBox and back. Fill adds one item per entry and stores
 * the entry's position on those that can be chosen; the selecting methods and selected rely on
 * that mark to tell them from headers and separators. Signals of the box are blocked while code
 * changes it.
 */
#include "facetta/PopUpAdapter.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStandardItemModel>

namespace facetta {

namespace {

// Item data: the entry's position in the adapter's list; headers carry none.
constexpr int kEntryRole = Qt::UserRole + 1;

}  // namespace

PopUpAdapter::PopUpAdapter(QComboBox& popUp) : popUp_(popUp) {}

std::vector<MenuEntry> PopUpAdapter::titled(const std::vector<QString>& titles) {
    std::vector<MenuEntry> entries;
    for (const QString& title : titles) {
        MenuEntry entry;
        entry.title = title;
        entry.payload = title;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void PopUpAdapter::fill(const std::vector<MenuEntry>& entries) {
    // Only the box is silenced; its model is a separate object whose signals still reach the box.
    const QSignalBlocker quiet(&popUp_);
    popUp_.clear();
    entries_ = entries;
    auto* model = qobject_cast<QStandardItemModel*>(popUp_.model());
    for (std::size_t position = 0; position < entries_.size(); ++position) {
        const MenuEntry& entry = entries_[position];
        if (entry.separator) {
            popUp_.insertSeparator(popUp_.count());
            continue;
        }
        popUp_.addItem(entry.title);
        const int index = popUp_.count() - 1;
        if (entry.header) {
            // A header is shown but cannot be picked, and without a position it is no entry for
            // the methods below. For a header A and an entry B, only item 1 is marked.
            if (model) model->item(index)->setEnabled(false);
            continue;
        }
        popUp_.setItemData(index, static_cast<int>(position), kEntryRole);
        // A disabled entry keeps its position, so code can still select it.
        if (!entry.enabled && model) model->item(index)->setEnabled(false);
    }
    // Adding to an empty box can make the first item current, so the selection is cleared at the
    // end.
    popUp_.setCurrentIndex(-1);
}

bool PopUpAdapter::selectTitle(const QString& title) {
    const QSignalBlocker quiet(&popUp_);
    for (int index = 0; index < popUp_.count(); ++index) {
        // A header with the same text is passed over; among equal titles the first wins.
        if (entryAt(index) && popUp_.itemText(index) == title) {
            popUp_.setCurrentIndex(index);
            return true;
        }
    }
    popUp_.setCurrentIndex(-1);
    return false;
}

void PopUpAdapter::selectFirst() {
    const QSignalBlocker quiet(&popUp_);
    for (int index = 0; index < popUp_.count(); ++index) {
        if (entryAt(index)) {
            popUp_.setCurrentIndex(index);
            return;
        }
    }
    popUp_.setCurrentIndex(-1);
}

std::optional<MenuEntry> PopUpAdapter::selected() const { return entryAt(popUp_.currentIndex()); }

std::optional<MenuEntry> PopUpAdapter::entryAt(int index) const {
    if (index < 0 || index >= popUp_.count()) return std::nullopt;
    const QVariant position = popUp_.itemData(index, kEntryRole);
    if (!position.isValid()) return std::nullopt;
    const auto at = static_cast<std::size_t>(position.toInt());
    if (at >= entries_.size()) return std::nullopt;
    return entries_[at];
}

}  // namespace facetta
