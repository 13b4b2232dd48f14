#pragma once

#include <QImage>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "facetta/ScreenState.h"

namespace facetta {

// Where the connection state's icon shows: the application's window icon.
class DockTileView {
public:
    virtual ~DockTileView() = default;
    // A null image shows no icon of ours.
    virtual void showImage(const QImage& image) = 0;
};

// Shows the connection state as the application's icon. Nothing is shown before the first state,
// so the program's own icon stays until then. Main thread only.
class DockTileManager {
    struct Private {
        explicit Private() = default;
    };

public:
    // Images by name: the interface bundle's (Images::named), or the test's.
    using ImageSource = std::function<std::optional<QImage>(std::string_view)>;

    static std::shared_ptr<DockTileManager> create(std::weak_ptr<DockTileView> view);
    static std::shared_ptr<DockTileManager> create(std::weak_ptr<DockTileView> view, ImageSource images);
    DockTileManager(Private, std::weak_ptr<DockTileView> view, ImageSource images);

    ScreenState state() const { return state_; }
    // Shows the state's icon, also when the state is unchanged.
    void setState(ScreenState state);
    void display();

    static std::string_view imageName(ScreenState state);

private:
    QImage tileImage(std::string_view name) const;

    const std::weak_ptr<DockTileView> view_;
    const ImageSource images_;
    ScreenState state_ = ScreenState::off;
    // Each name's icon, decoded and scaled once: it is shown again at every state change and
    // every activation of the window. The keys are imageName's literals.
    std::map<std::string_view, QImage> tiles_;
};

}  // namespace facetta
