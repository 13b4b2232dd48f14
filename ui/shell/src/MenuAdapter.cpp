#include "facetta/MenuAdapter.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>

namespace facetta {

MenuAdapter::MenuAdapter(QMenu& menu) : menu_(menu) {}

MenuAdapter::~MenuAdapter() { clear(); }

void MenuAdapter::rebuild(const std::vector<MenuEntry>& entries, Handler handler) {
    clear();
    // Actions of the previous build hold the previous handler; a fresh one leaves them nothing
    // to call should Qt still deliver a queued trigger.
    handler_ = std::make_shared<Handler>(std::move(handler));
    fill(menu_, entries);
}

void MenuAdapter::clear() {
    menu_.clear();
    for (QMenu* submenu : submenus_) delete submenu;
    submenus_.clear();
    handler_.reset();
}

void MenuAdapter::fill(QMenu& menu, const std::vector<MenuEntry>& entries) {
    for (const auto& entry : entries) {
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        if (entry.header) {
            menu.addSection(entry.title);
            continue;
        }
        QAction* action = nullptr;
        if (entry.submenu) {
            auto* submenu = new QMenu(entry.title, &menu);
            // Nested submenus go with their parent menu.
            if (&menu == &menu_) submenus_.push_back(submenu);
            fill(*submenu, *entry.submenu);
            action = menu.addMenu(submenu);
        } else {
            action = menu.addAction(entry.title);
        }
        action->setEnabled(entry.enabled);
        if (entry.icon) action->setIcon(QIcon(QPixmap::fromImage(*entry.icon)));
        if (entry.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (entry.payload.has_value()) {
            std::weak_ptr<Handler> handler = handler_;
            QObject::connect(action, &QAction::triggered, action, [handler, entry] {
                if (const auto current = handler.lock(); current && *current) (*current)(entry);
            });
        }
    }
}

}  // namespace facetta
