/*
 * Asks the backend for update information and reduces the answer to a value or none. The closure
 * holds the completion but not the service, so the caller is answered even after the service is
 * released.
 */
#include "acctora/UpdateInformationService.h"

#include <utility>

#include "platform/describe/Describe.h"

namespace acctora {

void UpdateInformationService::obtainUpdateInfo(std::function<void(std::optional<parlon::UpdateInfo>)> completion) {
    updateInformationAccessor_->obtainUpdateLinks(
        [completion = std::move(completion)](parlon::NetworkEngineTypes::Result<parlon::UpdateInfo> result) {
            if (!result) {
                log(platform::describe(result.error()));
                if (completion) completion(std::nullopt);
                return;
            }
            if (completion) completion(std::move(*result));
        });
}

}  // namespace acctora
