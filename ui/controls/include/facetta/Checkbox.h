#pragma once

#include <QImage>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "facetta/HoverButton.h"
#include "facetta/Images.h"
#include "platform/animation/Animation.h"
#include "platform/animation/Layer.h"
#include "platform/animation/LayerHost.h"
#include "platform/base/RawValueEnumeration.h"

namespace facetta {

// A button whose image swaps with its alternate image each time its altered flag flips.
class ToggleButton : public ValidateAppearenceButton {
public:
    explicit ToggleButton(QWidget* parent = nullptr);

    QImage alternateImage;

    bool isAltered() const { return isAltered_; }
    // A change swaps image and alternate image; the value it has changes nothing.
    void setAltered(bool altered);
    void toggle();

private:
    bool isAltered_ = false;
};

// An interface image, or a named image outside the list; both are required.
using CheckboxImage = std::variant<ImageName, std::string_view>;

// What a check box style draws: its box, its mark and how the mark appears.
struct CheckboxLook {
    CheckboxImage boxImage;
    CheckboxImage markImage;
    bool accentedMark;  // filled with the accent colour's gradient (level 0.7, 90°)
    bool fadesIn;       // the mark also fades in as it grows
};

// The key the mark's appear animation runs under.
inline constexpr std::string_view kCheckboxAppearKey = "animation";

// A check box or radio button drawn in one of four styles. Its mark is a layer shown while the
// box is on: it grows in (and for the regular style fades in) when turned on after the first
// layout, and goes at once when turned off. Clicks and code alike change the state through the
// cell, whose handler shows or hides the mark.
class Checkbox : public HoverButton {
public:
    enum class Style { gradientCheckbox = 0, whiteCheckbox = 1, radio = 2, regularCheckbox = 3 };

    // Between the box and its title, as a standard check box keeps it.
    static constexpr qreal kTitleSpacing = 6;

    explicit Checkbox(QWidget* parent = nullptr);

    static CheckboxLook look(Style style);
    // Scale from 0.2 to 1 over 0.2 s; with the fade, in a group with opacity from 0 to 1.
    static platform::Animation appearAnimation(Style style);

    Style style() const { return style_; }
    void setStyle(Style style);
    int builderStyle() const { return static_cast<int>(style_); }
    // The raw value of a style; any other is a fatal stop.
    void setBuilderStyle(int rawValue);

    // Present exactly while the mark shows.
    const std::shared_ptr<platform::Layer>& onLayer() const { return onLayer_; }
    const platform::Layer& rootLayer() const { return *root_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void viewDidChangeEffectiveAppearance() override;

private:
    // Box image, the cell's state handler, then the mark for the state now, unanimated.
    void layout();
    void validateState(ControlStateValue state, bool animated);
    QImage markImage() const;
    QImage boxImage() const;
    // The mark's frame: the cell's image rectangle, y-up in the root layer.
    void placeMark();

    Style style_ = Style::gradientCheckbox;
    bool laidOut_ = false;
    std::optional<Style> boxStyle_;  // the style whose box the button shows
    std::shared_ptr<platform::Layer> root_;
    std::shared_ptr<platform::Layer> onLayer_;
    platform::LayerHost host_;
};

}  // namespace facetta

template <>
struct platform::RawValues<facetta::Checkbox::Style> {
    using RawValue = int;
    static constexpr std::string_view kTypeName = "Checkbox.Style";
    using S = facetta::Checkbox::Style;
    static constexpr std::array allCases{S::gradientCheckbox, S::whiteCheckbox, S::radio, S::regularCheckbox};
};
