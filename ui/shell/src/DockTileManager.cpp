/*
 * Shows the screen's state as an application icon. setState stores the state and display turns it
 * into an image name, then into a tile kept in a cache, and passes the tile to the view. The view
 * is held weakly, so a state change after it has gone is still stored but draws nothing. The image
 * source is passed in, with the app's own images as the default.
 */
#include "facetta/DockTileManager.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include "facetta/DockTileWindowIcon.h"
#include "facetta/Images.h"
#include "pantrel/ImageOperations.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
namespace {

constexpr qreal kDockIconWidth = 95;
constexpr std::string_view kAppIconName = "AppIcon";

}  // namespace

std::shared_ptr<DockTileManager> DockTileManager::create(std::weak_ptr<DockTileView> view) {
    return create(std::move(view), [](std::string_view name) { return Images::named(name); });
}

std::shared_ptr<DockTileManager> DockTileManager::create(std::weak_ptr<DockTileView> view,
                                                         ImageSource images) {
    return std::make_shared<DockTileManager>(Private(), std::move(view), std::move(images));
}

DockTileManager::DockTileManager(Private, std::weak_ptr<DockTileView> view, ImageSource images)
    : view_(std::move(view)), images_(std::move(images)) {}

std::string_view DockTileManager::imageName(ScreenState state) {
    switch (state) {
        case ScreenState::on:
            return "connectedDockIcon";
        case ScreenState::off:
            return "disabledDockIcon";
        case ScreenState::enabling:
        case ScreenState::disabling:
            return "connectingDockIcon";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return kAppIconName;
}

void DockTileManager::setState(ScreenState state) {
    state_ = state;
    display();
}

void DockTileManager::display() {
    platform::requireMainThread("DockTileManager.display");
    const std::string_view name = imageName(state_);
    auto tile = tiles_.find(name);
    // Each name is resolved once, and whatever came out is kept, even the fallback or an empty
    // image. Enabling and disabling share a name and so share one tile.
    if (tile == tiles_.end()) tile = tiles_.emplace(name, tileImage(name)).first;
    if (const auto view = view_.lock()) view->showImage(tile->second);
}

QImage DockTileManager::tileImage(std::string_view name) const {
    std::optional<QImage> image;
    if (const auto stateImage = images_(name))
        image = pantrel::resizedProportionally(*stateImage, kDockIconWidth);
    // The application's icon as it is, when the state's cannot be shown.
    if (!image) image = images_(kAppIconName);
    return image.value_or(QImage());
}

void DockTileWindowIcon::showImage(const QImage& image) {
    platform::requireMainThread("DockTileWindowIcon");
    // A null image sets an empty QIcon, which takes away the icon set before.
    QGuiApplication::setWindowIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
}

}  // namespace facetta
