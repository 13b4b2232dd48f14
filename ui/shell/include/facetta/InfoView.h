#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "facetta/ScreenState.h"

class QLabel;

namespace facetta {

class Box;
class GradientBox;
class HoverButton;
class PulseAnimator;
class QualityRepresentable;
class QualityView;

// The status indicator's colours and the status text's key for a state.
struct InfoStateStyle {
    QColor start;
    QColor end;
    std::string_view textKey;
    bool operator==(const InfoStateStyle&) const = default;
};
InfoStateStyle infoStateStyle(ScreenState state);

// The main screen's information: the connection state with its pulsing indicator, the kill-switch
// indicator, the public address, and the location with flag, city and quality.
class InfoView : public QWidget {
public:
    enum class Action { location, details };

    explicit InfoView(QWidget* parent = nullptr);
    ~InfoView() override;

    // One closure per action; a later one replaces the earlier.
    void on(Action action, std::function<void()> closure) { actions_[action] = std::move(closure); }

    void apply(ScreenState state);
    void setupKillSwitch(bool running);
    // No subtitle hides the city line.
    void setupLocation(const QString& title, const QImage& image, const std::optional<QString>& subtitle);
    void setupIP(const QString& address);
    void setupQuality(const QualityRepresentable* quality, bool shouldHide);

    void locationClick();
    void detailsClick();

    // Children, for the screen, tests and the gallery.
    GradientBox& statusIndicator() const { return *statusIndicator_; }
    QLabel& statusLabel() const { return *statusLabel_; }
    QWidget& killSwitchStack() const { return *killSwitchStack_; }
    QLabel& ipTextField() const { return *ipTextField_; }
    QualityView& qualityView() const { return *qualityView_; }
    QLabel& cityLabel() const { return *cityLabel_; }
    QLabel& countryLabel() const { return *countryLabel_; }
    QLabel& flagImageView() const { return *flagImageView_; }
    HoverButton& locationButton() const { return *locationButton_; }
    HoverButton& detailsButton() const { return *detailsButton_; }
    PulseAnimator& indicatorPulsator() const { return *indicatorPulsator_; }
    PulseAnimator& killSwitchPulsator() const { return *killSwitchPulsator_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void run(Action action) const;

    GradientBox* statusIndicator_;
    QLabel* statusLabel_;
    QWidget* killSwitchStack_;
    Box* killSwitchIndicator_;
    QLabel* ipTextField_;
    QualityView* qualityView_;
    QLabel* cityLabel_;
    QLabel* countryLabel_;
    QLabel* flagImageView_;
    HoverButton* locationButton_;
    HoverButton* detailsButton_;
    std::unique_ptr<PulseAnimator> killSwitchPulsator_;
    std::unique_ptr<PulseAnimator> indicatorPulsator_;
    std::map<Action, std::function<void()>> actions_;
    bool shownInWindow_ = false;
};

}  // namespace facetta
