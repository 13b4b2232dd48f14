#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "facetta/AuthorizationStep.h"

namespace facetta {

// What the password reset screen shows.
class ResetPasswordView {
public:
    virtual ~ResetPasswordView() = default;
    virtual void setTexts(const QString& title, const QString& action, const QString& emailNormal,
                          const QString& emailAccented) = 0;
    // The back arrow points the other way.
    virtual void mirrorBackImage() = 0;
    virtual QString emailText() const = 0;
    // The field and both buttons take the opposite.
    virtual void setProcessing(bool processing) = 0;
    virtual void setEmailAccented(bool accented) = 0;
    virtual void showError(const QString& text) = 0;
    virtual void hideError() = 0;
};

// The password reset step: sends the typed e-mail and, on success, returns to sign-in.
class ResetPasswordViewController : public AuthorizationStep,
                                    public std::enable_shared_from_this<ResetPasswordViewController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "ResetPasswordViewController";
    static constexpr std::string_view storyboardIdentifier = "resetPassword";
    std::string_view typeName() const override { return kTypeName; }

    static std::shared_ptr<ResetPasswordViewController> create();
    explicit ResetPasswordViewController(Private) {}

    void setView(std::weak_ptr<ResetPasswordView> view) { view_ = std::move(view); }

    void viewDidLoad() override;
    void viewWillAppear() override;

    // The user's actions.
    void back();
    void resetPassword();
    // Back and reset buttons, off while the request is in flight.
    std::shared_ptr<touchbar::TouchBar> touchBar() override;

protected:
    void processingDidChange(bool processing) override;

private:
    std::shared_ptr<ResetPasswordView> view() const;
    void applyAnswer(const std::optional<platform::Error>& error);

    std::weak_ptr<ResetPasswordView> view_;
    std::shared_ptr<StepTouchBar> touchBar_;
};

}  // namespace facetta
