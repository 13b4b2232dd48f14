#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "facetta/AuthorizationFlow.h"
#include "pantrel/Controller.h"

namespace facetta {

// What an e-mail-and-password form shows.
class AuthorizationFormView {
public:
    virtual ~AuthorizationFormView() = default;
    virtual QString emailText() const = 0;
    virtual QString passwordText() const = 0;
    virtual void setPlaceholders(const QString& emailNormal, const QString& emailAccented,
                                 const QString& passwordNormal, const QString& passwordAccented) = 0;
    // Fields (the password's shown field) and buttons take the opposite.
    virtual void setProcessing(bool processing) = 0;
    virtual void setEmailAccented(bool accented) = 0;
    virtual void setPasswordAccented(bool accented) = 0;
    // The error box appears with the text, fading in; hidden, it is clear again.
    virtual void showError(const QString& text) = 0;
    virtual void hideError() = 0;
    // Empties the password, hidden again, and the e-mail too when asked.
    virtual void clearFields(bool email) = 0;
};

// The e-mail as it is sent: space separators and tabs cut from both ends; line breaks stay.
QString trimmedEmail(const QString& email);

struct Credentials {
    std::string email;
    std::string password;
};

// The base of the sign-in and sign-up forms: reads what the user typed, keeps the form disabled
// while a request is in flight, and turns the program's answer into accented fields, an error text
// or a move to the code step. Answers are handled on the main queue whatever thread brings them.
class AuthorizationItemViewController : public pantrel::ViewController,
                                        public AuthorizationItem,
                                        public std::enable_shared_from_this<AuthorizationItemViewController> {
public:
    void setView(std::weak_ptr<AuthorizationFormView> view) { view_ = std::move(view); }

    std::weak_ptr<AuthorizationItemDelegate> delegate() const override { return delegate_; }
    void setDelegate(std::weak_ptr<AuthorizationItemDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }
    std::weak_ptr<UIAnalitycsManagement> analyticsManager() const override { return analyticsManager_; }
    void setAnalyticsManager(std::weak_ptr<UIAnalitycsManagement> manager) override {
        analyticsManager_ = std::move(manager);
    }

    bool processing() const { return processing_; }
    virtual void setProcessing(bool processing);
    // Called after every write of `processing`, with the new value.
    void observeProcessing(std::function<void(bool)> observer);

    void viewDidLoad() override;
    void viewWillAppear() override;

    // What the user typed; the form counts as processing from here on.
    virtual Credentials readCredentials();
    // The program's answer to the request the step `source` sent.
    virtual void handleResult(TabItemIdentifier source, std::optional<platform::Error> error,
                              std::optional<AuthorizationErrorReason> reason,
                              std::function<void(bool)> completion = {});
    // Signing out: nothing typed for the account that ended may stay in the form.
    virtual void forgetCredentials();

protected:
    virtual void setupTexts();
    // Whether signing out leaves the e-mail in place.
    virtual bool keepsEmail() const { return false; }
    std::shared_ptr<AuthorizationFormView> view() const { return view_.lock(); }

private:
    void applyResult(TabItemIdentifier source, const std::optional<platform::Error>& error,
                     std::optional<AuthorizationErrorReason> reason,
                     const std::function<void(bool)>& completion);

    std::weak_ptr<AuthorizationFormView> view_;
    std::weak_ptr<AuthorizationItemDelegate> delegate_;
    std::weak_ptr<UIAnalitycsManagement> analyticsManager_;
    bool processing_ = false;
    std::vector<std::function<void(bool)>> processingObservers_;
};

}  // namespace facetta
