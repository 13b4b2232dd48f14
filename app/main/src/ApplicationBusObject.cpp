/*
 * Turns calls from the session bus into calls of the handlers given to setHandlers. A call whose
 * handler is unset does nothing, which is the state before the client sets them and after it
 * clears them.
 */
#include "tavrin/ApplicationBusObject.h"

namespace tavrin {

void ApplicationBusObject::Activate(const QVariantMap&) {
    if (handlers_.activate) handlers_.activate();
}

void ApplicationBusObject::Open(const QStringList& uris, const QVariantMap&) {
    if (!handlers_.open) return;
    std::vector<std::string> opened;
    opened.reserve(static_cast<std::size_t>(uris.size()));
    for (const auto& uri : uris) opened.push_back(uri.toStdString());
    handlers_.open(std::move(opened));
}

// The program offers no named actions: asking for one brings it forward.
void ApplicationBusObject::ActivateAction(const QString&, const QVariantList&,
                                          const QVariantMap& platformData) {
    // The action's name and parameters are ignored.
    Activate(platformData);
}

}  // namespace tavrin

#include "tavrin/moc_ApplicationBusObject.cpp"
