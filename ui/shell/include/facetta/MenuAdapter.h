#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "facetta/MenuEntry.h"

class QAction;
class QMenu;

namespace facetta {

// Fills a QMenu from entries. A rebuild replaces the menu's actions and submenus, so an entry
// never gets two actions or two connections; an update keeps the actions of every level whose
// shape (count and kinds of its entries) is unchanged and only restates their titles, marks and
// icons, so that a menu open on screen stays open. Choosing an entry with a payload calls the
// handler with a copy of that entry as last given. Template icons take the menu's palette as it
// is at the rebuild or update.
class MenuAdapter {
public:
    using Handler = std::function<void(const MenuEntry&)>;

    // The menu outlives the adapter.
    explicit MenuAdapter(QMenu& menu);
    MenuAdapter(const MenuAdapter&) = delete;
    MenuAdapter& operator=(const MenuAdapter&) = delete;
    ~MenuAdapter();

    void rebuild(const std::vector<MenuEntry>& entries, Handler handler);
    // Changes what it must: a level of another shape is rebuilt, the others keep their actions.
    void update(const std::vector<MenuEntry>& entries, Handler handler);

private:
    struct Node;
    struct HandlerSlot;
    void fill(QMenu& menu, const std::vector<MenuEntry>& entries, std::vector<Node>& nodes);
    void updateLevel(QMenu& menu, const std::vector<MenuEntry>& entries, std::vector<Node>& nodes);
    static void clearLevel(QMenu& menu, std::vector<Node>& nodes);
    void clear();

    QMenu& menu_;
    std::vector<Node> nodes_;
    std::shared_ptr<HandlerSlot> handler_;
};

}  // namespace facetta
