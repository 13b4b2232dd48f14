#pragma once

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "bedrune/Loggable.h"

class QMessageBox;

namespace facetta {

// The interface's modal alerts: one box at a time, shown without a nested event loop. Main thread
// only.
class AlertPresenter : public bedrune::Loggable<AlertPresenter> {
public:
    static constexpr std::string_view kTypeName = "AlertPresenter";

    struct ResetPassword {
        QString email;
    };
    struct Custom {
        std::optional<QString> title;
        std::optional<QString> message;
    };
    struct NoInternetConnection {};
    struct Offline {};
    using Alert = std::variant<ResetPassword, Custom, NoInternetConnection, Offline>;

    static QString title(const Alert& alert);
    static QString message(const Alert& alert);
    // The case's name: what the log may say (the reset address must not reach it).
    static std::string_view caseName(const Alert& alert);

    static AlertPresenter& shared();

    AlertPresenter() = default;
    ~AlertPresenter();
    AlertPresenter(const AlertPresenter&) = delete;
    AlertPresenter& operator=(const AlertPresenter&) = delete;

    // Closes this presenter's own box if one is open (never another window's modal session),
    // then shows the new one and returns at once; the log line follows when it is dismissed.
    void presentAlert(const Alert& alert);
    // Closes the box this presenter shows, if any.
    void close();

    QMessageBox* alertWindow() const;
    const std::optional<Alert>& presentedAlert() const { return presentedAlert_; }

private:
    // The box deletes itself when it closes.
    QPointer<QObject> alertWindow_;
    std::optional<Alert> presentedAlert_;
};

}  // namespace facetta
