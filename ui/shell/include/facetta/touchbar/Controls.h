#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace facetta::touchbar {

// A touch-bar button. Images are interface or system image names: nothing draws them here.
class ButtonModel {
public:
    enum class Type { momentary, onOff };
    using Action = std::function<void(ButtonModel& sender)>;

    ButtonModel(QString title, Type type, Action action)
        : title(std::move(title)), type(type), action(std::move(action)) {}

    QString title;
    std::string imageName;
    Type type;
    bool isOn = false;
    // A colour name of the palette; none for the standard bezel.
    std::optional<std::string> bezelColor;
    bool isEnabled = true;
    Action action;

    // A user's tap: an on/off button changes its state first; a disabled button does nothing.
    void tap();
};

// Segments of which the user selects one.
class SegmentedControl {
public:
    using Action = std::function<void(SegmentedControl& sender)>;

    SegmentedControl(std::vector<QString> labels, Action action)
        : labels_(std::move(labels)), action_(std::move(action)) {}

    const std::vector<QString>& labels() const { return labels_; }
    std::optional<std::size_t> selectedSegment() const { return selected_; }
    // Shows a selection; no action. An index outside the segments selects none.
    void setSelectedSegment(std::optional<std::size_t> index);
    // A user's tap on a segment: selected, then the action.
    void tap(std::size_t index);

private:
    std::vector<QString> labels_;
    std::optional<std::size_t> selected_;
    Action action_;
};

}  // namespace facetta::touchbar
