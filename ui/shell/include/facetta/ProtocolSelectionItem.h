#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "facetta/touchbar/ScrollViewTouchBarItem.h"
#include "tessary/ConnectionProtocol.h"

namespace facetta {

// Every available protocol as an on/off button, proxies and VPNs under their headings; reports
// the user's pick. Main thread only.
class ProtocolSelectionItem : public touchbar::ScrollViewTouchBarItem {
public:
    using SelectionChangedHandler = std::function<void(tessary::ConnectionProtocol)>;

    static std::shared_ptr<ProtocolSelectionItem> create(std::string identifier);

    const std::vector<std::shared_ptr<touchbar::ButtonModel>>& buttons() const { return buttons_; }

    tessary::ConnectionProtocol selectedProtocol() const { return selectedProtocol_; }
    // Shows a protocol chosen elsewhere: its button on, every other off.
    void setSelectedProtocol(tessary::ConnectionProtocol protocol);

    void setSelectionChangedHandler(SelectionChangedHandler handler) {
        selectionChangedHandler_ = std::move(handler);
    }

    // The action of every protocol button.
    void validateProtocol(touchbar::ButtonModel& sender);

private:
    explicit ProtocolSelectionItem(std::string identifier) : ScrollViewTouchBarItem(std::move(identifier)) {}
    void build();

    SelectionChangedHandler selectionChangedHandler_;
    std::vector<std::shared_ptr<touchbar::ButtonModel>> buttons_;
    tessary::ConnectionProtocol selectedProtocol_ = tessary::ConnectionProtocol::ipsec;
};

}  // namespace facetta
