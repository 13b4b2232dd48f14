#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "partola/VPNManagerHolder.h"
#include "platform/describe/Describe.h"
#include "platform/error/Error.h"

namespace partola {

// Loading, saving and removing the system VPN manager's stored configuration, for a back-end
// `Self` that is Loggable (its lines carry the back-end's name) and made by std::make_shared
// (a pending call holds it weakly). Handlers run on the manager's completion thread.
//
//     class IKEv2Manager : public VPNPreferenceSetupable<IKEv2Manager>, public bedrune::Loggable<IKEv2Manager>,
//                          public std::enable_shared_from_this<IKEv2Manager>, ...
template <class Self>
class VPNPreferenceSetupable : public virtual VPNManagerHolder {
public:
    using Handler = std::function<void()>;

    // Removes the stored configuration. A failure is logged while the back-end lives; the
    // failure handler runs even when it is gone.
    virtual void clean(Handler successHandler = nullptr, Handler failureHandler = nullptr) {
        manager()->removeFromPreferences(
            [weak = weakSelf(), successHandler = std::move(successHandler),
             failureHandler = std::move(failureHandler)](const std::optional<platform::Error>& error) {
                if (error) {
                    if (weak.lock()) Self::log("Error Removing " + platform::describe(*error));
                    if (failureHandler) failureHandler();
                    return;
                }
                if (successHandler) successHandler();
            });
    }

    // Reads the stored configuration into the manager. A failure is logged, the stored
    // configuration removed, and only the failure handler runs. Nothing runs once the back-end
    // is gone.
    virtual void load(Handler successHandler = nullptr, Handler failureHandler = nullptr) {
        manager()->loadFromPreferences(
            [this, weak = weakSelf(), successHandler = std::move(successHandler),
             failureHandler = std::move(failureHandler)](const std::optional<platform::Error>& error) {
                const auto alive = weak.lock();
                if (!alive) return;
                if (error) {
                    Self::log("Error Load " + platform::describe(*error));
                    clean();
                    if (failureHandler) failureHandler();
                    return;
                }
                if (successHandler) successHandler();
            });
    }

    // Stores the manager's configuration, handled as clean() is.
    virtual void save(Handler successHandler = nullptr, Handler failureHandler = nullptr) {
        manager()->saveToPreferences(
            [weak = weakSelf(), successHandler = std::move(successHandler),
             failureHandler = std::move(failureHandler)](const std::optional<platform::Error>& error) {
                if (error) {
                    if (weak.lock()) Self::log("Error Save " + platform::describe(*error));
                    if (failureHandler) failureHandler();
                    return;
                }
                if (successHandler) successHandler();
            });
    }

    // Load, prepare, save, load, apply; a failed step runs the failure handler and ends the
    // sequence. Stops before preparing when the back-end is gone.
    virtual void perform(Handler prepareHandler, Handler applyHandler, Handler failureHandler) {
        load(
            [this, weak = weakSelf(), prepareHandler = std::move(prepareHandler),
             applyHandler = std::move(applyHandler), failureHandler]() mutable {
                const auto alive = weak.lock();
                if (!alive) return;
                prepareHandler();
                // Holds the back-end until the second load has been asked for.
                save([this, alive, applyHandler = std::move(applyHandler),
                      failureHandler]() mutable { load(std::move(applyHandler), std::move(failureHandler)); },
                     failureHandler);
            },
            failureHandler);
    }

private:
    // Whatever the adopter's shared ownership is of: only its life matters here.
    auto weakSelf() { return static_cast<Self*>(this)->weak_from_this(); }
};

}  // namespace partola
