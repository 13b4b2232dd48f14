/*
 * Turns an alert value into a title, a message and a short log name, and shows it in a single
 * message box at a time. presentAlert closes the box that is still open before it makes the next
 * one. The box is kept in alertWindow_, which close and the destructor use to reach it.
 */
#include "facetta/AlertPresenter.h"

#include <QMessageBox>
#include <string>

#include "facetta/Localized.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {

QString AlertPresenter::title(const Alert& alert) {
    struct Title {
        QString operator()(const ResetPassword&) const { return localized("alert.reset_password.title"); }
        QString operator()(const Custom& custom) const { return custom.title.value_or(QString()); }
        QString operator()(const NoInternetConnection&) const { return localized("alert.no_internet.title"); }
        QString operator()(const Offline&) const { return localized("alert.offline.title"); }
    };
    // Title has one overload per alternative and no catch-all, so a new alternative in Alert does
    // not compile until it gets a title here. The visitors for the message and the case name work
    // the same way.
    return std::visit(Title{}, alert);
}

QString AlertPresenter::message(const Alert& alert) {
    struct Message {
        QString operator()(const ResetPassword& reset) const {
            return localized("alert.reset_password.message.format", reset.email);
        }
        QString operator()(const Custom& custom) const { return custom.message.value_or(QString()); }
        QString operator()(const NoInternetConnection&) const {
            return localized("alert.no_internet.message");
        }
        QString operator()(const Offline&) const { return localized("alert.offline.message"); }
    };
    return std::visit(Message{}, alert);
}

std::string_view AlertPresenter::caseName(const Alert& alert) {
    struct Name {
        std::string_view operator()(const ResetPassword&) const { return "resetPassword"; }
        std::string_view operator()(const Custom&) const { return "custom"; }
        std::string_view operator()(const NoInternetConnection&) const { return "noInternetConnection"; }
        std::string_view operator()(const Offline&) const { return "offline"; }
    };
    return std::visit(Name{}, alert);
}

AlertPresenter& AlertPresenter::shared() {
    // Never destroyed: its box belongs to the application, which may outlive static destruction.
    static auto* presenter = new AlertPresenter();
    return *presenter;
}

QMessageBox* AlertPresenter::alertWindow() const { return static_cast<QMessageBox*>(alertWindow_.data()); }

AlertPresenter::~AlertPresenter() {
    if (alertWindow_) alertWindow_->deleteLater();
}

void AlertPresenter::presentAlert(const Alert& alert) {
    platform::requireMainThread("AlertPresenter.presentAlert");
    close();
    auto* box = new QMessageBox(QMessageBox::Information, title(alert), title(alert), QMessageBox::Ok);
    // The box has no parent, so it must free itself: closing it, by the user or through close(),
    // also deletes it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(message(alert));
    box->setWindowModality(Qt::ApplicationModal);
    alertWindow_ = box;
    presentedAlert_ = alert;
    // The log line is written when the box finishes, after this call has returned, so the closure
    // holds its own copy of the name and no reference to the alert.
    QObject::connect(box, &QDialog::finished, box,
                     [name = std::string(caseName(alert))] { log("Present alert: " + name); });
    box->open();
}

void AlertPresenter::close() {
    if (auto* box = alertWindow()) box->close();
}

}  // namespace facetta
