#pragma once

#include <QPointer>
#include <QString>
#include <memory>

namespace platform {
class AnimatedValue;
}

class QGraphicsOpacityEffect;

namespace facetta {

class ErrorBox;

// A screen that shows errors in its error box, all the same way: the box appears with the text
// and fades in over half a second; it stays until the screen hides it again.
class ErrorPresentable {
public:
    virtual ~ErrorPresentable();

    virtual ErrorBox* errorBox() const = 0;
    void showError(const QString& text);
    // Hidden and fully transparent, ready to fade in again.
    void hideError();
    // The box's opacity now, and as its effect last applied it (at each frame and at the end).
    double errorOpacity() const;
    double appliedErrorOpacity() const;

private:
    void prepare();
    QPointer<QGraphicsOpacityEffect> effect_;
    std::unique_ptr<platform::AnimatedValue> opacity_;
};

}  // namespace facetta
