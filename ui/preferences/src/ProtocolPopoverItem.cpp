/*
 * Puts a protocol picker inside a Touch Bar popover and keeps the collapsed label in step with the
 * choice. create builds the picker and a bar whose delegate is the popover itself, so the bar gets
 * the picker through makeItem. configure seeds both the picker and the label, and later choices
 * pass through its lambda to the caller.
 */
#include "facetta/ProtocolPopoverItem.h"

#include "facetta/ConnectionProtocolName.h"
#include "facetta/ProtocolSelectionItem.h"

namespace facetta {

ProtocolPopoverItem::ProtocolPopoverItem(std::string identifier,
                                         std::shared_ptr<ProtocolSelectionItem> protocolItem)
    : PopoverTouchBarItem(std::move(identifier)), protocolItem_(std::move(protocolItem)) {}

std::shared_ptr<ProtocolPopoverItem> ProtocolPopoverItem::create(std::string identifier) {
    auto item = std::shared_ptr<ProtocolPopoverItem>(new ProtocolPopoverItem(
        std::move(identifier), ProtocolSelectionItem::create(std::string(kProtocolItemIdentifier))));
    // The picker sits centred in the popover's bar.
    item->setPopoverTouchBar(touchbar::TouchBar::create(
        std::static_pointer_cast<touchbar::TouchBarDelegate>(item),
        {std::string(touchbar::kFlexibleSpace), std::string(kProtocolItemIdentifier),
         std::string(touchbar::kFlexibleSpace)}));
    return item;
}

void ProtocolPopoverItem::configure(tessary::ConnectionProtocol protocol, ChangeHandler changeHandler) {
    protocolItem_->setSelectedProtocol(protocol);
    setCollapsedRepresentationLabel(name(protocol));
    // The popover owns the picker and the picker holds this lambda, so a strong pointer here would
    // form a cycle.
    protocolItem_->setSelectionChangedHandler(
        [weak = weakSelf<ProtocolPopoverItem>(),
         changeHandler = std::move(changeHandler)](tessary::ConnectionProtocol chosen) {
            if (const auto self = weak.lock()) {
                self->setCollapsedRepresentationLabel(name(chosen));
                self->dismissPopover();
            }
            // Runs even if the popover is gone, and otherwise after the label has changed and the
            // popover is dismissed.
            if (changeHandler) changeHandler(chosen);
        });
}

std::shared_ptr<touchbar::TouchBarItem> ProtocolPopoverItem::makeItem(touchbar::TouchBar&,
                                                                      const std::string& identifier) {
    if (identifier != kProtocolItemIdentifier) return nullptr;
    return protocolItem_;
}

}  // namespace facetta
