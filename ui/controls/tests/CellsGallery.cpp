// The button cells, pop-ups, check boxes, stars and separator of the controls' sheet.
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <chrono>
#include <functional>

#include "ControlsGallery.h"
#include "facetta/BackgroundButtonCells.h"
#include "facetta/Checkbox.h"
#include "facetta/CustomPopUpButton.h"
#include "facetta/FavoriteButton.h"
#include "facetta/GradientSeparator.h"
#include "facetta/Palette.h"
#include "platform/desktop/Appearance.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace controls_gallery {
namespace {

using facetta::ControlStateValue;
using facetta::HoverButton;
using namespace std::chrono_literals;

enum class Look { normal, hovered, pressed, disabled };
constexpr Look kLooks[] = {Look::normal, Look::hovered, Look::pressed, Look::disabled};
// The returned word ends the sheet entry's label, as in "pop-up pressed".
const char* name(Look look) {
    switch (look) {
        case Look::normal:
            return "normal";
        case Look::hovered:
            return "hovered";
        case Look::pressed:
            return "pressed";
        case Look::disabled:
            return "disabled";
    }
    // Reached only for a value outside the enumerators, since each case above returns; the empty
    // string keeps a defined result on that path.
    return "";
}

// Sets all three properties on every call, so exactly one look holds and nothing is left over from
// an earlier one. Look::pressed, for instance, gives no hover, down and enabled; Look::normal
// gives no hover, up and enabled.
void apply(HoverButton& button, Look look) {
    button.setupHover(look == Look::hovered);
    button.setDown(look == Look::pressed);
    button.setEnabled(look != Look::disabled);
}

// A button of a cell in every look.
void addButtonLooks(testbed_desktop::GallerySheet& sheet, const QString& label, const QColor& background,
                    const std::function<std::unique_ptr<facetta::ButtonCell>()>& makeCell,
                    const std::function<void(HoverButton&)>& style) {
    // Builds a fresh window, button and cell for each look, so one cell type with one style adds
    // four entries to the sheet and no state passes from one picture to the next.
    for (const Look look : kLooks) {
        // Inside a window, where its shadow can fall: effects draw on child widgets only.
        QWidget window;
        // The button covers x 6 to 126 and y 5 to 37 of the 134 by 46 window. That leaves 6 and 8
        // pixels at the sides, 5 above and 9 below for the shadow.
        window.setGeometry(0, 0, 134, 46);
        // The window is the button's parent and deletes it at the end of each pass, so the raw
        // pointer needs no delete.
        auto* button = new HoverButton(&window, makeCell());
        button->setText("Connect");
        button->setGeometry(6, 5, 120, 32);
        window.show();
        // The style goes to the cell first and the look to the button second; both are in place
        // before pending UI work is drained and the picture is taken.
        style(*button);
        apply(*button, look);
        testbed_desktop::drainUi();
        sheet.add(label + " " + name(look), picture(window, background));
    }
}

}  // namespace

void addCells(testbed_desktop::GallerySheet& sheet, const QString& suffix) {
    // Stays in force until the function returns, so the check box and star pictures further down
    // are taken at exact moments chosen with advance() and not at whatever time the machine
    // reached.
    platform::ScopedVirtualClock clock;
    // Parks the pointer away from the small controls near the origin, so that a real hover doesn't
    // mix with the looks set by code.
    QCursor::setPos(900, 900);
    const bool dark = platform::Appearance::shared().scheme() == platform::ColorScheme::dark;
    const QColor background =
        dark ? QColor(32, 34, 40) : facetta::Palette::applicationBackgroundEndColor();

    for (const auto style : platform::allCases<facetta::AttributedTextButtonStyle>()) {
        // The custom style gets no entry on the sheet; every other case gets four.
        if (style == facetta::AttributedTextButtonStyle::custom) continue;
        addButtonLooks(
            sheet, QStringLiteral("text %1").arg(platform::rawValue(style)) + suffix, background,
            [] { return std::make_unique<facetta::AttributedTextButtonCell>(); },
            [style](HoverButton& button) {
                // The type asked of cellAs has to match the cell that the factory lambda just
                // above creates. The setter takes the raw number of the style, the same one the
                // label shows.
                button.cellAs<facetta::AttributedTextButtonCell>()->setTextStyle(
                    platform::rawValue(style));
            });
    }
    for (const auto style : platform::allCases<facetta::ColorBackgroundButtonCell::Style>()) {
        addButtonLooks(
            sheet, QStringLiteral("colour %1").arg(platform::rawValue(style)) + suffix, background,
            [] { return std::make_unique<facetta::ColorBackgroundButtonCell>(); },
            [style](HoverButton& button) {
                button.cellAs<facetta::ColorBackgroundButtonCell>()->setColorStyle(
                    platform::rawValue(style));
            });
    }
    addButtonLooks(
        sheet, "regularGreen" + suffix, background,
        [] { return std::make_unique<facetta::GradientBackgroundButtonCell>(); },
        [](HoverButton& button) {
            button.cellAs<facetta::GradientBackgroundButtonCell>()->setColorStyle(1);
        });

    // The direction belongs to the whole application, so it is set before the controls of each
    // pass are built and put back after the loop. Each direction gives twelve pop-up pictures: two
    // colour sets, each with three looks.
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(direction);
        const QString rtl = direction == Qt::RightToLeft ? QStringLiteral(" rtl") : QString();
        for (const bool wlan : {false, true}) {
            for (const Look look : {Look::normal, Look::pressed, Look::disabled}) {
                // This pop-up isn't shown. Its cell is painted straight into an image, so the
                // state the cell needs is written to it by hand below.
                facetta::CustomPopUpButton popUp;
                popUp.addItems({"Automatic", "WireGuard"});
                wlan ? popUp.cell().wlanTableColorize() : popUp.cell().defaultColorize();
                popUp.setGeometry(0, 0, 140, 28);
                popUp.setEnabled(look != Look::disabled);
                // The pressed look is set on the cell itself, because no mouse press takes place.
                if (look == Look::pressed) popUp.cell().isHighlighted = true;
                // Twice the size in pixels with a device pixel ratio of 2: 140 by 28 becomes 280
                // by 56 pixels, while the painter still works in the 140 by 28 logical coordinates
                // of popUp.rect().
                QImage image(popUp.size() * 2, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(2);
                image.fill(background);
                {
                    // The painter lives in its own block so that it has finished with the image
                    // before the sheet receives it.
                    QPainter painter(&image);
                    painter.setRenderHint(QPainter::Antialiasing);
                    // Enabled state and title are copied to the cell just before drawing, as
                    // draw() is called here directly and not through a paint event of the widget.
                    popUp.cell().isEnabled = look != Look::disabled;
                    popUp.cell().title = popUp.currentText();
                    popUp.cell().draw(painter, QRectF(popUp.rect()));
                }
                sheet.add(QString(wlan ? "wlan pop-up " : "pop-up ") + name(look) + suffix + rtl, image);
            }
        }
        for (const auto style : platform::allCases<facetta::Checkbox::Style>()) {
            for (const bool on : {false, true}) {
                facetta::Checkbox checkbox;
                checkbox.setBuilderStyle(platform::rawValue(style));
                checkbox.setText("Block ads");
                checkbox.setGeometry(0, 0, 120, 24);
                // Set before the first show, so the mark is there at full size without its appear
                // animation and the clock needn't move for this picture.
                checkbox.setState(on ? ControlStateValue::on : ControlStateValue::off);
                checkbox.show();
                sheet.add(QStringLiteral("checkbox %1 %2")
                                  .arg(platform::rawValue(style))
                                  .arg(on ? "on" : "off") +
                              suffix + rtl,
                          picture(checkbox, background));
            }
        }
    }
    // Without this the pictures below, and whatever runs later in the same process, would keep the
    // right-to-left layout.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);

    // Shown first and switched on afterwards, the reverse of the loop above, because a mark
    // animates only when the box is already on show.
    facetta::Checkbox growing;
    growing.setGeometry(0, 0, 24, 24);
    growing.show();
    growing.setState(ControlStateValue::on);
    // Half of the 0.2 s animation: the mark has grown from 0.2 to 0.6 of its size when the picture
    // is taken.
    clock.advance(100ms);
    sheet.add("checkbox at 0.1 s" + suffix, picture(growing, background));
    // Brings the animation to its end at 0.2 s before the stars start to use the same clock.
    clock.advance(100ms);
    testbed_desktop::drainUi();

    for (const bool altered : {false, true}) {
        for (const bool selected : {false, true}) {
            facetta::FavoriteButton star;
            star.resize(star.sizeHint());
            star.setAltered(altered);
            star.setShoudUseSelected(selected);
            // Only a star that isn't a favourite is hovered, so the four pictures are hovered and
            // favourite, each with and without the selected colouring.
            if (!altered) star.setHovered(true);
            clock.advance(200ms);
            testbed_desktop::drainUi();
            sheet.add(QStringLiteral("star %1%2")
                              .arg(altered ? "favourite" : "hovered")
                              .arg(selected ? " selected" : "") +
                          suffix,
                      picture(star, background));
        }
    }

    // Created without a parent, so no widget will delete the view and the unique_ptr has to own
    // it.
    std::unique_ptr<facetta::GradientSeparator> separator(
        facetta::CustomContentView::create<facetta::GradientSeparator>());
    separator->setup(facetta::Palette::regularTextColor());
    separator->resize(160, 2);
    testbed_desktop::drainUi();
    sheet.add("separator" + suffix, picture(*separator, background));
}

}  // namespace controls_gallery
