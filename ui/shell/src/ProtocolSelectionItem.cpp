/*
 * Offers the available connection protocols as on/off touch bar buttons, grouped into proxy and
 * VPN. buttons_ shares its models with the groups, so switching isOn through that flat list
 * reaches the buttons of both groups. The selection changes either from code through
 * setSelectedProtocol(), which stays silent, or by a press through validateProtocol(), which also
 * calls the change handler.
 */
#include "facetta/ProtocolSelectionItem.h"

#include "facetta/ConnectionProtocolName.h"
#include "facetta/Localized.h"
#include "facetta/touchbar/Controls.h"
#include "tessary/ProtocolsAvailabilityService.h"

namespace facetta {

std::shared_ptr<ProtocolSelectionItem> ProtocolSelectionItem::create(std::string identifier) {
    auto item = std::shared_ptr<ProtocolSelectionItem>(new ProtocolSelectionItem(std::move(identifier)));
    // Must follow the creation of the shared_ptr, since build() takes a weak reference to the item
    // for its button callbacks.
    item->build();
    return item;
}

void ProtocolSelectionItem::build() {
    const auto weak = weakSelf<ProtocolSelectionItem>();
    auto makeButtons = [&](const std::vector<tessary::ConnectionProtocol>& protocols) {
        std::vector<std::shared_ptr<touchbar::ButtonModel>> made;
        for (const auto protocol : protocols) {
            made.push_back(std::make_shared<touchbar::ButtonModel>(
                name(protocol), touchbar::ButtonModel::Type::onOff, [weak](touchbar::ButtonModel& sender) {
                    // The item owns the buttons and they own this callback, so a strong reference
                    // here would keep the item alive forever.
                    if (const auto item = weak.lock()) item->validateProtocol(sender);
                }));
        }
        return made;
    };
    const auto proxyButtons = makeButtons(tessary::ProtocolsAvailabilityService::proxyProtocols());
    const auto vpnButtons = makeButtons(tessary::ProtocolsAvailabilityService::vpnProtocols());
    buttons_ = proxyButtons;
    buttons_.insert(buttons_.end(), vpnButtons.begin(), vpnButtons.end());
    std::vector<Group> groups;
    if (!proxyButtons.empty()) groups.emplace_back(localized("protocol.proxy.title"), proxyButtons);
    if (!vpnButtons.empty()) groups.emplace_back(localized("protocol.vpn.title"), vpnButtons);
    setup(std::move(groups));
}

void ProtocolSelectionItem::setSelectedProtocol(tessary::ConnectionProtocol protocol) {
    selectedProtocol_ = protocol;
    const auto title = name(protocol);
    // Buttons are matched by title; a protocol without a button is still stored, and then all
    // buttons are off.
    for (const auto& button : buttons_) button->isOn = button->title == title;
}

void ProtocolSelectionItem::validateProtocol(touchbar::ButtonModel& sender) {
    if (const auto protocol = protocolByName(sender.title)) selectedProtocol_ = *protocol;
    for (const auto& button : buttons_) button->isOn = button.get() == &sender;
    sender.isOn = true;
    // Pressing the chosen button again leaves it on and calls the handler again. A title that
    // protocolByName() does not know reports the earlier selection.
    if (selectionChangedHandler_) selectionChangedHandler_(selectedProtocol_);
}

}  // namespace facetta
