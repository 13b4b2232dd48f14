#pragma once

#include <memory>
#include <string_view>

#include "bedrune/Loggable.h"
#include "facetta/AlertPresenter.h"

namespace acctora {
class UserService;
}

namespace facetta {

class SupportViewsPresenter;
class UIAnalitycsManagement;
class UpdateChecking;

// Decides the main screen's banner and update button and asks the presenter for them; nothing is
// remembered while there is no presenter. Main thread only.
class SupportViewsManager : public bedrune::Loggable<SupportViewsManager>,
                            public std::enable_shared_from_this<SupportViewsManager> {
public:
    static constexpr std::string_view kTypeName = "SupportViewsManager";

    static std::shared_ptr<SupportViewsManager> create();

    std::weak_ptr<SupportViewsPresenter> supportViewsPresenter() const { return supportViewsPresenter_; }
    void setSupportViewsPresenter(std::weak_ptr<SupportViewsPresenter> presenter) {
        supportViewsPresenter_ = std::move(presenter);
    }
    // Kept for the owner; the manager never reads it.
    std::weak_ptr<acctora::UserService> userService() const { return userService_; }
    void setUserService(std::weak_ptr<acctora::UserService> service) { userService_ = std::move(service); }
    std::weak_ptr<UIAnalitycsManagement> analyticsManager() const { return analyticsManager_; }
    void setAnalyticsManager(std::weak_ptr<UIAnalitycsManagement> manager) {
        analyticsManager_ = std::move(manager);
    }
    std::shared_ptr<UpdateChecking> updater() const { return updater_; }
    void setUpdater(std::shared_ptr<UpdateChecking> updater) { updater_ = std::move(updater); }

    bool isOnline() const { return isOnline_; }
    // Changed or not, the banner is validated again.
    void setIsOnline(bool online);

    // The flag does not change the outcome; the program passes false.
    void validateBanners(bool showAlerts);
    void validateUpdate();

    // The shared presenter the program shows its alerts through.
    AlertPresenter& alertPresenter() const { return AlertPresenter::shared(); }
    void showAlert(const AlertPresenter::Alert& alert) { alertPresenter().presentAlert(alert); }

private:
    std::weak_ptr<SupportViewsPresenter> supportViewsPresenter_;
    std::weak_ptr<acctora::UserService> userService_;
    std::weak_ptr<UIAnalitycsManagement> analyticsManager_;
    std::shared_ptr<UpdateChecking> updater_;
    bool isOnline_ = true;
};

}  // namespace facetta
