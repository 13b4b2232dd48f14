/*
 * Declares the custom rows of the locations list as an enumeration, with free functions that give
 * a row's raw value, texts, image and search phrases.
 */
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/RawValueEnumeration.h"

namespace facetta {

// The custom rows at the head of the all-locations section.
enum class CustomActionNode { optimalLocation };

std::string_view rawValue(CustomActionNode node);
QString title(CustomActionNode node);
QImage image(CustomActionNode node);
std::optional<QString> subtitle(CustomActionNode node);
std::vector<std::string> phrases(CustomActionNode node);

}  // namespace facetta

template <>
struct platform::RawValues<facetta::CustomActionNode> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "CustomActionNode";
    // Listed by hand, so a new enumerator has to be added here too.
    static constexpr std::array allCases{facetta::CustomActionNode::optimalLocation};
};
