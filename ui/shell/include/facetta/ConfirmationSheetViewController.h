#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "bedrune/Loggable.h"
#include "facetta/SheetHost.h"
#include "facetta/touchbar/TouchBar.h"
#include "pantrel/Controller.h"

namespace facetta {

// What the confirmation sheet's widget shows.
class ConfirmationSheetView {
public:
    virtual ~ConfirmationSheetView() = default;
    // The message field grows or shrinks to fit the text.
    virtual void setMessage(const QString& message) = 0;
    virtual void setAgreeTitle(const QString& title) = 0;
    // None hides the disagree button.
    virtual void setDisagreeTitle(const std::optional<QString>& title) = 0;
};

// Asks the user to confirm: a message, an agree button and an optional disagree button. Each answer
// runs its handler, at most once for the sheet, then closes it; Esc or closing the sheet is the
// disagree answer. Main thread only.
class ConfirmationSheetViewController : public pantrel::ViewController,
                                        public SheetContent,
                                        public touchbar::TouchBarDelegate,
                                        public bedrune::Loggable<ConfirmationSheetViewController>,
                                        public std::enable_shared_from_this<ConfirmationSheetViewController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "ConfirmationSheetViewController";
    static constexpr std::string_view storyboardIdentifier = "confirmationSheet";
    static constexpr std::string_view kButtonGroupItem = "SheetButtonGroupIdentifier";
    static constexpr std::string_view kDisagreeButtonItem = "SheetDisagreeButtonIdentifier";
    static constexpr std::string_view kAgreeButtonItem = "SheetAgreeButtonIdentifier";

    static std::shared_ptr<ConfirmationSheetViewController> create();
    explicit ConfirmationSheetViewController(Private) {}

    std::string_view typeName() const override { return kTypeName; }
    void setView(std::weak_ptr<ConfirmationSheetView> view) { view_ = std::move(view); }

    const QString& message() const { return message_; }
    void setMessage(const QString& message);
    const QString& agreeTitle() const { return agreeTitle_; }
    void setAgreeTitle(const QString& title);
    const std::optional<QString>& disagreeTitle() const { return disagreeTitle_; }
    void setDisagreeTitle(const std::optional<QString>& title);
    void setAgreeHandler(std::function<void()> handler) { agreeHandler_ = std::move(handler); }
    void setDisagreeHandler(std::function<void()> handler) { disagreeHandler_ = std::move(handler); }

    void agree();
    void disagree();
    void declineSheet() override { disagree(); }

    void viewDidLoad() override;

    // One group of the shown buttons, disagree first; made again after a title changes.
    std::shared_ptr<touchbar::TouchBar> touchBar();
    std::shared_ptr<touchbar::TouchBarItem> makeItem(touchbar::TouchBar& bar,
                                                     const std::string& identifier) override;

private:
    std::shared_ptr<ConfirmationSheetView> loadedView() const;
    void answer(std::function<void()> handler);

    std::weak_ptr<ConfirmationSheetView> view_;
    std::shared_ptr<touchbar::TouchBar> touchBar_;
    std::function<void()> agreeHandler_;
    std::function<void()> disagreeHandler_;
    QString message_;
    QString agreeTitle_;
    std::optional<QString> disagreeTitle_;
    bool answered_ = false;
};

}  // namespace facetta
