#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "bedrune/Loggable.h"
#include "parlon/UpdateAccess.h"
#include "parlon/UpdateInfo.h"

namespace acctora {

// Where the program's updates are and which version they bring.
class UpdateInformationService : public bedrune::Loggable<UpdateInformationService> {
public:
    static constexpr std::string_view kTypeName = "UpdateInformationService";

    explicit UpdateInformationService(std::shared_ptr<parlon::UpdateAccess> updateInformationAccessor)
        : updateInformationAccessor_(std::move(updateInformationAccessor)) {}

    // The information, or none (the failure is logged).
    void obtainUpdateInfo(std::function<void(std::optional<parlon::UpdateInfo>)> completion);

private:
    const std::shared_ptr<parlon::UpdateAccess> updateInformationAccessor_;
};

}  // namespace acctora
