#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "bedrune/Loggable.h"
#include "tavrin/AgreementServiceDelegate.h"

namespace helper {
class HelperStateControl;
}

namespace tavrin {

// Decides, each time a connection or the kill switch needs the helper program, whether the
// installed one is usable, must be installed or replaced, and whether the user is asked first.
// It keeps no state between checks.
class AgreementService : public bedrune::Loggable<AgreementService>,
                         public std::enable_shared_from_this<AgreementService> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "AgreementService";

    static std::shared_ptr<AgreementService> create(std::shared_ptr<helper::HelperStateControl> stateControl);
    AgreementService(Private, std::shared_ptr<helper::HelperStateControl> stateControl);

    // True when the helper is ready for use: of the shipped version, or installed now. Completes
    // on a thread of the global pool or of the helper client, never on the main queue.
    void checkHelper(std::function<void(bool)> completion);

    std::shared_ptr<AgreementServiceDelegate> delegate() const;
    void setDelegate(std::weak_ptr<AgreementServiceDelegate> delegate);

private:
    enum class Step { install, replace };
    void proceed(Step step, std::function<void(bool)> completion);

    const std::shared_ptr<helper::HelperStateControl> stateControl_;
    mutable std::mutex mutex_;
    std::weak_ptr<AgreementServiceDelegate> delegate_;
};

}  // namespace tavrin
