#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "facetta/SupportMail.h"

class QLabel;
class QAbstractButton;

namespace facetta {

class HoverButton;
class LayerOverlay;
class Spinner;

// A part of the panel is visible while its alpha is above 0; a hidden part keeps its place.
double alphaOf(const QWidget& part);
void setAlpha(QWidget& part, double alpha);

// The strip at the bottom of the main screen: help and bug-report buttons, the banner (a message
// with a spinner or an action button) and the update button. Main thread only.
class BottomPanel : public QWidget {
public:
    static constexpr int kHeight = 56;
    static constexpr double kPopDuration = 0.3;

    explicit BottomPanel(QWidget* parent = nullptr);

    std::function<void()> bannerAction;
    std::function<void()> updateAction;
    std::function<void()> supportAction;
    // Where the mails go; the build's support address unless set.
    std::optional<std::string> supportAddress = supportEmailAddress();

    void showBanner(const QString& message, const QString& buttonTitle, std::function<void()> action);
    void showBanner(const QString& message);
    // Stops the spinner and pops the banner out unless it is already hidden.
    void hideBanner();

    // Scale and opacity from 0 to 1 (or back) over 0.3 s, painted as the part's snapshot; the live
    // part shows once it has popped in. Popping out a hidden part does nothing.
    void popIn(QWidget& part, std::function<void()> completion = {});
    void popOut(QWidget& part);

    void updateClick();
    void bannerClick();
    void supportClick();
    void bugReportClick();

    // Children, for the screen, tests and the gallery.
    HoverButton& updateButton() const { return *updateButton_; }
    QAbstractButton& supportButton() const { return *supportButton_; }
    QAbstractButton& bugReportButton() const { return *bugReportButton_; }
    QWidget& bannerStack() const { return *bannerStack_; }
    Spinner& bannerSpinner() const { return *bannerSpinner_; }
    QLabel& bannerLabel() const { return *bannerLabel_; }
    QAbstractButton& bannerButton() const { return *bannerButton_; }
    LayerOverlay& overlay() const { return *overlay_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void compose(SupportMailKind kind);
    void pop(QWidget& part, bool in, std::function<void()> completion);

    HoverButton* updateButton_;
    QAbstractButton* supportButton_;
    QAbstractButton* bugReportButton_;
    QWidget* bannerStack_;
    Spinner* bannerSpinner_;
    QLabel* bannerLabel_;
    QAbstractButton* bannerButton_;
    LayerOverlay* overlay_;
};

}  // namespace facetta
