#include "tavrin/StatusItemWLANAgreement.h"

#include <utility>

#include "facetta/PopoversManager.h"
#include "facetta/StatusItemWidget.h"
#include "platform/dispatch/DispatchQueue.h"

namespace tavrin {

void StatusItemWLANAgreement::askRule(const std::string& networkName,
                                      std::function<void(std::optional<std::string>)> completion) {
    platform::DispatchQueue::main()->async(
        [weak = weak_from_this(), networkName, completion = std::move(completion)]() mutable {
            const auto self = weak.lock();
            if (!self) {
                // The interface is gone: nobody can be asked.
                completion(std::nullopt);
                return;
            }
            // The tray icon always gives an anchor (the pointer when the host reports no icon
            // geometry), so the question is always shown.
            self->statusItem_.popoverManager().show(
                facetta::PopoversManager::WLAN{.name = std::move(networkName),
                                               .completion = std::move(completion)},
                self->statusItem_.button(), facetta::PopoverEdge::minY);
        });
}

}  // namespace tavrin
