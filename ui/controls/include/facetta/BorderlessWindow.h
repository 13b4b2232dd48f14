#pragma once

#include <QWidget>
#include <memory>

namespace facetta {

// A transient panel without frame or title: a translucent tool window holding its content. It
// closes at the first press, drag or key press anywhere else in this program: a press or drag
// elsewhere is swallowed, a key press is delivered. Other programs' input cannot be seen, so it
// closes when the program stops being the active one, and makes itself active when shown.
class BorderlessWindow : public QWidget {
public:
    // Whatever flags are passed, the window is a frameless tool window.
    explicit BorderlessWindow(std::unique_ptr<QWidget> content, Qt::WindowFlags flags = {});
    ~BorderlessWindow() override;

    QWidget* content() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool isOwnWindow(QObject* receiver) const;

    QWidget* content_;
};

}  // namespace facetta
