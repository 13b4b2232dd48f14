#pragma once

#include <memory>

#include "facetta/DockTileManager.h"
#include "pantrel/ViewLifetime.h"

namespace facetta {

// Shows the dock tile's image as every window's icon (QGuiApplication::setWindowIcon).
class DockTileWindowIcon final : public DockTileView {
public:
    void showImage(const QImage& image) override;

    std::weak_ptr<DockTileView> view() const { return lifetime_.view(); }

private:
    pantrel::ViewLifetime<DockTileView> lifetime_{*this};
};

}  // namespace facetta
