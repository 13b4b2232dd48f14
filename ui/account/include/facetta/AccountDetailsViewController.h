#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string_view>

#include "bedrune/Actionable.h"
#include "pantrel/Controller.h"

namespace facetta {

class AccountViewModel;

// What the account block shows.
class AccountDetailsView {
public:
    virtual ~AccountDetailsView() = default;
    virtual void setTitles(const QString& signOut, const QString& accountHeading, const QString& manage) = 0;
    // The sign-out title sits at the right edge whatever the layout direction.
    virtual void alignSignOutRight() = 0;
    virtual void setEmail(const QString& email) = 0;
};

enum class AccountDetailsAction { signOut };

// The signed-in user's e-mail address with two commands: sign out (the program's closure) and
// manage the account on the web site (the view model's).
class AccountDetailsViewController : public pantrel::ViewController,
                                     public bedrune::Actionable<AccountDetailsAction>,
                                     public std::enable_shared_from_this<AccountDetailsViewController> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Action = AccountDetailsAction;
    struct Context {
        std::shared_ptr<AccountViewModel> viewModel;
    };

    static constexpr std::string_view kTypeName = "AccountDetailsViewController";
    static constexpr std::string_view storyboardIdentifier = "accountDetails";
    std::string_view typeName() const override { return kTypeName; }

    static std::shared_ptr<AccountDetailsViewController> create();
    explicit AccountDetailsViewController(Private) {}

    void setView(std::weak_ptr<AccountDetailsView> view) { view_ = std::move(view); }

    // The closure fills a new context; its view model is then taken.
    void configure(const std::function<void(Context&)>& with);
    std::shared_ptr<AccountDetailsViewController> configured(const std::function<void(Context&)>& with);

    const std::shared_ptr<AccountViewModel>& accountViewModel() const { return accountViewModel_; }
    // A model is shown at once; none is only stored, and the last address stays on screen.
    void setAccountViewModel(std::shared_ptr<AccountViewModel> viewModel);

    // The buttons' actions.
    void signOut();
    void manage();

    void viewDidLoad() override;

private:
    void updateAccount();

    std::weak_ptr<AccountDetailsView> view_;
    std::shared_ptr<AccountViewModel> accountViewModel_;
};

}  // namespace facetta
