#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/update/UpdateUserDriver.h"

namespace facetta {

class ApplicationPreferences;

// What the update dialog shows: an offer with its three answers, or a notice with one button.
struct UpdateDialogContent {
    enum class Kind { offer, upToDate, error };

    Kind kind = Kind::offer;
    QString title;
    QString message;  // plain text: an error's description comes from outside

    bool operator==(const UpdateDialogContent&) const = default;
};

class UpdateDialogView {
public:
    virtual ~UpdateDialogView() = default;

    // Shows the content in place of what was shown, and brings the dialog forward.
    virtual void present(const UpdateDialogContent& content) = 0;
    virtual void dismiss() = 0;
};

// The check the user sees: the update framework offers a release here, or reports that there is
// none or what went wrong, and gets the user's answer back once. A new offer or notice answers a
// still open offer with "later", so no update session is left waiting.
class UpdateDialogController final : public platform::UpdateUserDriver {
    struct Private {
        explicit Private() = default;
    };

public:
    // The skipped version goes into `store`, where the updater reads it when the session ends.
    static std::shared_ptr<UpdateDialogController> create(std::shared_ptr<ApplicationPreferences> store);
    UpdateDialogController(Private, std::shared_ptr<ApplicationPreferences> store);

    void setView(std::weak_ptr<UpdateDialogView> view) { view_ = std::move(view); }

    void showUpdateFound(const platform::AppcastItem& item,
                         std::function<void(platform::UpdateChoice)> reply) override;
    void showUpToDate() override;
    void showUpdateError(const std::string& description) override;

    void didClickInstall();
    void didClickSkip();
    void didClickLater();
    // The notice's button.
    void didClickDone();
    // Esc or the window's close button: an open offer is answered "later".
    void didClose();

    bool isOfferOpen() const { return reply_ != nullptr; }

private:
    void present(const UpdateDialogContent& content);
    void answer(platform::UpdateChoice choice);

    const std::shared_ptr<ApplicationPreferences> store_;
    std::weak_ptr<UpdateDialogView> view_;
    std::optional<platform::AppcastItem> offered_;
    std::function<void(platform::UpdateChoice)> reply_;
};

}  // namespace facetta
