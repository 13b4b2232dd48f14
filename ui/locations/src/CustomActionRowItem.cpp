/*
 * Makes location row items out of custom actions. The identifier, title and image are looked up
 * from the node by the functions here, and the item keeps the node so that a selection can be
 * traced back to its action.
 */
#include "facetta/CustomActionRowItem.h"

#include "facetta/Images.h"
#include "facetta/Localized.h"

namespace facetta {

std::string_view rawValue(CustomActionNode node) {
    switch (node) {
        case CustomActionNode::optimalLocation:
            return "optimalLocation";
    }
    // Reached only by a value outside the enumerators.
    return "optimalLocation";
}

QString title(CustomActionNode node) {
    switch (node) {
        case CustomActionNode::optimalLocation:
            return localized("locations.optimal_location");
    }
    return {};
}

QImage image(CustomActionNode node) {
    switch (node) {
        case CustomActionNode::optimalLocation:
            return Images::named(ImageName::optimalLocation);
    }
    return {};
}

std::optional<QString> subtitle(CustomActionNode) { return std::nullopt; }

std::vector<std::string> phrases(CustomActionNode node) {
    return {"Optimal Location", title(node).toStdString()};
}

std::shared_ptr<CustomActionRowItem> CustomActionRowItem::create(CustomActionNode node) {
    return std::make_shared<CustomActionRowItem>(Private(), node);
}

// The empty phrase list means matches returns false for this item until phrases are set, and the
// image is supplied at once instead of on first use.
CustomActionRowItem::CustomActionRowItem(Private, CustomActionNode node)
    : LocationRowItem(std::string(rawValue(node)), title(node).toStdString(), {}, image(node)),
      actionNode_(node) {}

}  // namespace facetta
