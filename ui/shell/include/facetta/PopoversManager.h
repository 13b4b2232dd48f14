#pragma once

#include <QPointer>
#include <QRect>
#include <memory>
#include <string>
#include <variant>

#include "facetta/PopoverPlacement.h"
#include "facetta/WLANPopoverViewController.h"

class QWidget;

namespace facetta {

// Shows the library's own prompts in a popup next to an anchor, one at a time: a new one closes
// the one on screen, whose prompt then reports nothing. Main thread only.
class PopoversManager {
public:
    struct WLAN {
        std::string name;
        WLANPopoverViewController::Completion completion;
    };
    using Popover = std::variant<WLAN>;

    static constexpr QSize kPopoverSize{320, 125};

    PopoversManager() = default;
    PopoversManager(const PopoversManager&) = delete;
    PopoversManager& operator=(const PopoversManager&) = delete;
    ~PopoversManager();

    // The anchor in screen coordinates (y down), as the tray icon reports it.
    void show(Popover popover, const QRect& anchor, PopoverEdge edge);

    QWidget* currentPopover() const { return currentPopover_; }

private:
    QPointer<QWidget> currentPopover_;
};

}  // namespace facetta
