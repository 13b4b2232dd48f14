#include "tavrin/ConnectionEventMapping.h"

namespace tavrin {

ConnectionEvent connectionEvent(tessary::VPNStatus status) {
    switch (status) {
        case tessary::VPNStatus::connecting:
        case tessary::VPNStatus::reasserting:
            return ConnectionEvent::connecting;
        case tessary::VPNStatus::disconnecting:
            return ConnectionEvent::disconnecting;
        case tessary::VPNStatus::connected:
            return ConnectionEvent::connected;
        case tessary::VPNStatus::invalid:
        case tessary::VPNStatus::disconnected:
            return ConnectionEvent::disconnected;
    }
    return ConnectionEvent::disconnected;
}

ConnectionEvent connectionEvent(tessary::ProxyStatus status) {
    switch (status) {
        case tessary::ProxyStatus::running:
            return ConnectionEvent::connected;
        case tessary::ProxyStatus::stopped:
            return ConnectionEvent::disconnected;
        case tessary::ProxyStatus::enabling:
            return ConnectionEvent::connecting;
        case tessary::ProxyStatus::disabling:
            return ConnectionEvent::disconnecting;
    }
    return ConnectionEvent::disconnected;
}

}  // namespace tavrin
