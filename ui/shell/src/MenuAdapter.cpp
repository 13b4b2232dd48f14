#include "facetta/MenuAdapter.h"

#include <QAction>
#include <QMenu>
#include <QPalette>
#include <QPixmap>

#include "pantrel/ImageOperations.h"

namespace facetta {

// One shown entry: its action, the entry its trigger hands over (replaced by an update), and
// for a submenu entry the submenu it owns with that submenu's nodes.
struct MenuAdapter::Node {
    QAction* action = nullptr;
    std::shared_ptr<MenuEntry> entry;
    QMenu* submenu = nullptr;
    std::vector<Node> children;
};

// Triggers reach the handler through this slot, so an update can give them a new handler.
struct MenuAdapter::HandlerSlot {
    Handler handler;
};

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
    if (!entry.icon) return {};
    if (entry.templateIcon) return shapeIcon(*entry.icon, menu.palette());
    QIcon icon(QPixmap::fromImage(*entry.icon));
    if (entry.iconKeepsColour) icon.addPixmap(QPixmap::fromImage(*entry.icon), QIcon::Disabled);
    return icon;
}

enum class EntryKind { separator, header, submenu, plain };

EntryKind kindOf(const MenuEntry& entry) {
    if (entry.separator) return EntryKind::separator;
    if (entry.header) return EntryKind::header;
    return entry.submenu ? EntryKind::submenu : EntryKind::plain;
}

// Whatever an entry's action shows besides its title.
void applyMarks(QAction& action, const MenuEntry& entry, const QMenu& menu) {
    action.setEnabled(entry.enabled);
    action.setIcon(menuIcon(entry, menu));
    // Only a checked entry is checkable, so unchecked ones take no room for a mark.
    action.setCheckable(entry.checked);
    action.setChecked(entry.checked);
}

}  // namespace

MenuAdapter::MenuAdapter(QMenu& menu) : menu_(menu) {}

MenuAdapter::~MenuAdapter() { clear(); }

void MenuAdapter::rebuild(const std::vector<MenuEntry>& entries, Handler handler) {
    clear();
    // Actions of the previous build hold the previous slot; a fresh one leaves them nothing to
    // call should Qt still deliver a queued trigger.
    handler_ = std::make_shared<HandlerSlot>(HandlerSlot{std::move(handler)});
    fill(menu_, entries, nodes_);
}

void MenuAdapter::update(const std::vector<MenuEntry>& entries, Handler handler) {
    if (!handler_) {
        rebuild(entries, std::move(handler));
        return;
    }
    handler_->handler = std::move(handler);
    updateLevel(menu_, entries, nodes_);
}

void MenuAdapter::clear() {
    clearLevel(menu_, nodes_);
    handler_.reset();
}

void MenuAdapter::clearLevel(QMenu& menu, std::vector<Node>& nodes) {
    menu.clear();
    // A submenu's own submenus are its Qt children and go with it.
    for (const auto& node : nodes) delete node.submenu;
    nodes.clear();
}

void MenuAdapter::updateLevel(QMenu& menu, const std::vector<MenuEntry>& entries, std::vector<Node>& nodes) {
    bool sameShape = entries.size() == nodes.size();
    for (std::size_t i = 0; sameShape && i < entries.size(); ++i)
        sameShape = kindOf(entries[i]) == kindOf(*nodes[i].entry);
    if (!sameShape) {
        clearLevel(menu, nodes);
        fill(menu, entries, nodes);
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        auto& node = nodes[i];
        *node.entry = entry;
        if (entry.separator) continue;
        node.action->setText(entry.title);
        if (entry.header) {
            node.action->setEnabled(entry.enabled);
            continue;
        }
        applyMarks(*node.action, entry, menu);
        if (node.submenu) {
            node.submenu->setTitle(entry.title);
            updateLevel(*node.submenu, *entry.submenu, node.children);
        }
    }
}

void MenuAdapter::fill(QMenu& menu, const std::vector<MenuEntry>& entries, std::vector<Node>& nodes) {
    for (const auto& entry : entries) {
        Node node;
        node.entry = std::make_shared<MenuEntry>(entry);
        if (entry.separator) {
            node.action = menu.addSeparator();
        } else if (entry.header) {
            // A plain action, never a section: a tray host reads a section over D-Bus as a bare
            // separator and loses its title. A disabled header is drawn greyed, apart from the
            // choices under it, and has no connection: it is no choice.
            node.action = menu.addAction(entry.title);
            node.action->setEnabled(entry.enabled);
        } else {
            if (entry.submenu) {
                node.submenu = new QMenu(entry.title, &menu);
                fill(*node.submenu, *entry.submenu, node.children);
                node.action = menu.addMenu(node.submenu);
            } else {
                node.action = menu.addAction(entry.title);
            }
            applyMarks(*node.action, entry, menu);
            // Every choosable action is connected once, at its making: an update changes the
            // entry it hands over, never the connection.
            if (!entry.submenu) {
                std::weak_ptr<HandlerSlot> slot = handler_;
                std::weak_ptr<MenuEntry> shown = node.entry;
                QObject::connect(node.action, &QAction::triggered, node.action, [slot, shown] {
                    const auto current = slot.lock();
                    const auto chosen = shown.lock();
                    if (!current || !chosen || !chosen->payload.has_value()) return;
                    // Copies: the handler may update this menu, which replaces both.
                    const Handler handler = current->handler;
                    const MenuEntry entry = *chosen;
                    if (handler) handler(entry);
                });
            }
        }
        nodes.push_back(std::move(node));
    }
}

}  // namespace facetta
