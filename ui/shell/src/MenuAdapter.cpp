#include "facetta/MenuAdapter.h"

#include <QAction>
#include <QMenu>
#include <QPalette>
#include <QPixmap>

#include "pantrel/ImageOperations.h"

namespace facetta {
namespace {

// A shape in the colour of the menu's titles, and of a title under the pointer; greyed the way Qt
// greys every icon of a disabled entry.
QIcon shapeIcon(const QImage& shape, const QPalette& palette) {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(pantrel::withTintColor(shape, palette.color(QPalette::Text))),
                   QIcon::Normal);
    icon.addPixmap(
        QPixmap::fromImage(pantrel::withTintColor(shape, palette.color(QPalette::HighlightedText))),
        QIcon::Active);
    return icon;
}

QIcon menuIcon(const MenuEntry& entry, const QMenu& menu) {
    return entry.templateIcon ? shapeIcon(*entry.icon, menu.palette())
                              : QIcon(QPixmap::fromImage(*entry.icon));
}

}  // namespace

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
            // A disabled header is drawn greyed, apart from the choices under it.
            menu.addSection(entry.title)->setEnabled(entry.enabled);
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
        if (entry.icon) action->setIcon(menuIcon(entry, menu));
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
