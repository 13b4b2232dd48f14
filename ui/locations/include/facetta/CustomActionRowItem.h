#pragma once

#include <memory>

#include "facetta/CustomActionNode.h"
#include "facetta/LocationRowItem.h"

namespace facetta {

// A custom row, the optimal location; it has no phrases of its own, so a search never finds it.
class CustomActionRowItem final : public LocationRowItem {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<CustomActionRowItem> create(CustomActionNode node);

    CustomActionRowItem(Private, CustomActionNode node);

    CustomActionNode actionNode() const { return actionNode_; }

private:
    const CustomActionNode actionNode_;
};

}  // namespace facetta
