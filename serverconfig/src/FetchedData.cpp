/*
 * Writes a fetched text to a provider's data file, turning a missing text or a failed write into a
 * console message and false.
 */
#include "gorvath/FetchedData.h"

#include <iostream>
#include <string_view>

#include "platform/describe/Describe.h"

namespace gorvath {

bool storeFetchedText(const DataProvider& provider, const std::optional<std::string>& text) {
    const std::string_view name = provider.messageName();
    // No text means there is nothing to write; returning here leaves the existing file as it was.
    if (!text) {
        std::cout << "🚏 Gorvath: Error ocurred while fetching new " << name << ": Failed to encypt " << name
                  << std::endl;
        return false;
    }
    if (auto stored = provider.store(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
        !stored) {
        std::cout << "🚏 Gorvath: Error ocurred while fetching new " << name << ": "
                  << platform::describe(stored.error()) << std::endl;
        return false;
    }
    return true;
}

}  // namespace gorvath
