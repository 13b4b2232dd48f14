#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "facetta/touchbar/TouchBar.h"
#include "facetta/touchbar/TouchBarItem.h"
#include "tessary/ConnectionProtocol.h"

namespace facetta {

class ProtocolSelectionItem;

// The chosen protocol as a collapsed label that opens the protocol picker. Main thread only.
class ProtocolPopoverItem : public touchbar::PopoverTouchBarItem, public touchbar::TouchBarDelegate {
public:
    static constexpr std::string_view kProtocolItemIdentifier = "protocolItemIdentifier";
    using ChangeHandler = std::function<void(tessary::ConnectionProtocol)>;

    static std::shared_ptr<ProtocolPopoverItem> create(std::string identifier);

    const std::shared_ptr<ProtocolSelectionItem>& protocolItem() const { return protocolItem_; }

    // Shows `protocol`; a pick then updates the label, closes the popover and reaches `changeHandler`.
    void configure(tessary::ConnectionProtocol protocol, ChangeHandler changeHandler);

    std::shared_ptr<touchbar::TouchBarItem> makeItem(touchbar::TouchBar& bar,
                                                     const std::string& identifier) override;

private:
    ProtocolPopoverItem(std::string identifier, std::shared_ptr<ProtocolSelectionItem> protocolItem);

    const std::shared_ptr<ProtocolSelectionItem> protocolItem_;
};

}  // namespace facetta
