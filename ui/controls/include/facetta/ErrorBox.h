#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>

#include "facetta/Box.h"
#include "facetta/CustomContentView.h"

namespace facetta {

// The account forms' inline error: a box in the error colour holding the message. Its content sets
// both outlets; the forms show and hide it.
class ErrorBox : public CustomContentView {
public:
    static constexpr std::string_view kTypeName = "ErrorBox";

    ErrorBox(Construction construction, QWidget* parent = nullptr);

    // Outlets.
    QPointer<Box> errorBox;
    QPointer<QLabel> errorTextField;

    QString error() const;
    void setError(const QString& error);

protected:
    void customInit() override;

private:
    QLabel& textField() const;
};

}  // namespace facetta
