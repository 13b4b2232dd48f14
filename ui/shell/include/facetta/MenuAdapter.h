#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "facetta/MenuEntry.h"

class QMenu;

namespace facetta {

// Fills a QMenu from entries. Every rebuild replaces the menu's actions and submenus, so an
// entry never gets two actions or two connections; choosing an entry with a payload calls the
// handler with a copy of that entry. Template icons take the menu's palette as it is at the rebuild.
class MenuAdapter {
public:
    using Handler = std::function<void(const MenuEntry&)>;

    // The menu outlives the adapter.
    explicit MenuAdapter(QMenu& menu);
    MenuAdapter(const MenuAdapter&) = delete;
    MenuAdapter& operator=(const MenuAdapter&) = delete;
    ~MenuAdapter();

    void rebuild(const std::vector<MenuEntry>& entries, Handler handler);

private:
    void fill(QMenu& menu, const std::vector<MenuEntry>& entries);
    void clear();

    QMenu& menu_;
    std::vector<QMenu*> submenus_;
    std::shared_ptr<Handler> handler_;
};

}  // namespace facetta
