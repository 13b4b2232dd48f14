#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pantrel {
class ViewController;
}

namespace facetta {

// What the main screen shows beside its controls; the application screen implements it.
class SupportViewsPresenter {
public:
    virtual ~SupportViewsPresenter() = default;

    // Without both a button title and an action the banner turns a spinner instead of a button.
    virtual void showAlertBanner(const QString& message, const std::optional<QString>& buttonTitle,
                                 std::function<void()> action) = 0;
    virtual void hideAlertBanner() = 0;
    // Hides and disables the update button and forgets its action.
    virtual void hideUpdate() = 0;
    virtual void showUpdate(std::function<void()> action) = 0;
    // No disagree button without a disagree title.
    virtual void presentConfirmationSheet(const QString& message, const QString& agreeTitle,
                                          const std::optional<QString>& disagreeTitle,
                                          std::function<void()> agreeHandler,
                                          std::function<void()> disagreeHandler) = 0;
    virtual void presentSheet(std::shared_ptr<pantrel::ViewController> controller) = 0;
};

}  // namespace facetta
