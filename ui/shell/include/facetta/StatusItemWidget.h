#pragma once

#include <QObject>
#include <array>
#include <memory>

#include "bedrune/Loggable.h"
#include "facetta/PopoversManager.h"
#include "facetta/StatusItemController.h"
#include "pantrel/ViewLifetime.h"

class QMenu;
class QSystemTrayIcon;

namespace facetta {

class MenuAdapter;

// The tray icon and its three menus. The icon is always made and shown: without a tray host it
// shows nowhere, which is logged once. A left click opens the current menu at the pointer.
class StatusItemWidget : public QObject, public StatusItemView, public bedrune::Loggable<StatusItemWidget> {
public:
    static constexpr std::string_view kTypeName = "StatusItemWidget";

    explicit StatusItemWidget(QObject* parent = nullptr);
    ~StatusItemWidget() override;

    const std::shared_ptr<StatusItemController>& controller() const { return controller_; }
    QSystemTrayIcon& trayIcon() const { return *trayIcon_; }
    QMenu& menu(StatusItemMenu menu) const;
    // The anchor of popovers shown at the icon, in screen coordinates.
    QRect button() const;
    // Shows the new-network prompt at the icon.
    PopoversManager& popoverManager() { return popoverManager_; }

    void setEntries(StatusItemMenu menu, const std::vector<MenuEntry>& entries) override;
    void showMenu(StatusItemMenu menu) override;
    void closeMenu() override;
    void setImage(const QImage& image) override;

private:
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    std::array<std::unique_ptr<QMenu>, 3> menus_;
    std::array<std::unique_ptr<MenuAdapter>, 3> adapters_;
    PopoversManager popoverManager_;
    std::shared_ptr<StatusItemController> controller_;
    pantrel::ViewLifetime<StatusItemView> lifetime_{*this};
};

}  // namespace facetta
