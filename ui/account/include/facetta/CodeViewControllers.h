#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string_view>

#include "facetta/AuthorizationStep.h"

namespace facetta {

// What a code step shows: the one-time code's row of digit cells or the recovery code's field.
class CodeEntryView {
public:
    virtual ~CodeEntryView() = default;
    struct Texts {
        QString title = {};
        QString subtitle = {};
        QString submit = {};
        // The button to the other code step, and the line above it where there is one.
        QString otherStep = {};
        QString note = {};
        QString placeholderNormal = {};
        QString placeholderAccented = {};
    };
    virtual void setTexts(const Texts& texts) = 0;
    // The digit cells made afresh; a field has nothing to make.
    virtual void setupEntry() = 0;
    // Empty again; the row focuses its first cell.
    virtual void clearCode() = 0;
    virtual QString code() const = 0;
    virtual void setCodeAccented(bool accented) = 0;
    // The entry and both buttons take the opposite.
    virtual void setProcessing(bool processing) = 0;
    virtual void showError(const QString& text) = 0;
    virtual void hideError() = 0;
};

// A step that sends a code typed by the user and shows a refusal; on success the program leaves
// the signed-out steps, so nothing changes here. Answers are handled on the main queue.
class CodeStepViewController : public AuthorizationStep,
                               public std::enable_shared_from_this<CodeStepViewController> {
public:
    void setView(std::weak_ptr<CodeEntryView> view) { view_ = std::move(view); }

    void viewDidLoad() override;
    void viewWillAppear() override;

    // The user's actions.
    void submit();
    void otherStep();

protected:
    virtual CodeEntryView::Texts texts() const = 0;
    virtual AuthorizationItemAction action(std::string code) const = 0;
    virtual TabItemIdentifier identifier() const = 0;
    virtual TabItemIdentifier otherIdentifier() const = 0;
    void processingDidChange(bool processing) override;

private:
    std::shared_ptr<CodeEntryView> view() const;
    void applyAnswer(const std::optional<platform::Error>& error);

    std::weak_ptr<CodeEntryView> view_;
};

// The one-time code step, entered when an answer says the account needs a second factor.
class AuthenticationCodeViewController : public CodeStepViewController {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "AuthenticationCodeViewController";
    static constexpr std::string_view storyboardIdentifier = "otpCheck";
    std::string_view typeName() const override { return kTypeName; }

    static std::shared_ptr<AuthenticationCodeViewController> create();
    explicit AuthenticationCodeViewController(Private) {}

protected:
    CodeEntryView::Texts texts() const override;
    AuthorizationItemAction action(std::string code) const override;
    TabItemIdentifier identifier() const override { return TabItemIdentifier::otpCheck; }
    TabItemIdentifier otherIdentifier() const override { return TabItemIdentifier::recoverCode; }
};

// The recovery code step, for a user without the one-time code at hand.
class RecoveryCodeViewController : public CodeStepViewController {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "RecoveryCodeViewController";
    static constexpr std::string_view storyboardIdentifier = "recoverCode";
    std::string_view typeName() const override { return kTypeName; }

    static std::shared_ptr<RecoveryCodeViewController> create();
    explicit RecoveryCodeViewController(Private) {}

protected:
    CodeEntryView::Texts texts() const override;
    AuthorizationItemAction action(std::string code) const override;
    TabItemIdentifier identifier() const override { return TabItemIdentifier::recoverCode; }
    TabItemIdentifier otherIdentifier() const override { return TabItemIdentifier::otpCheck; }
};

}  // namespace facetta
