#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/base/RawValueEnumeration.h"

namespace facetta {

// An analytics event: a name and an optional payload of texts.
class CoreEvent {
public:
    // Where a location was picked.
    enum class Source { menu, window, touchBar };

    static CoreEvent clickAddFavoriteLocation(std::string regions);
    static CoreEvent locationChanged(Source source, std::string region);

    std::string name() const;
    std::optional<std::map<std::string, std::string>> payload() const;

    friend bool operator==(const CoreEvent&, const CoreEvent&) = default;

private:
    struct ClickAddFavoriteLocation {
        std::string regions;
        friend bool operator==(const ClickAddFavoriteLocation&, const ClickAddFavoriteLocation&) = default;
    };
    struct LocationChanged {
        Source source;
        std::string region;
        friend bool operator==(const LocationChanged&, const LocationChanged&) = default;
    };
    using Value = std::variant<ClickAddFavoriteLocation, LocationChanged>;

    explicit CoreEvent(Value value) : value_(std::move(value)) {}

    Value value_;
};

std::string_view rawValue(CoreEvent::Source source);

}  // namespace facetta

template <>
struct platform::RawValues<facetta::CoreEvent::Source> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "CoreEvent.Source";
    static constexpr std::array allCases{facetta::CoreEvent::Source::menu, facetta::CoreEvent::Source::window,
                                         facetta::CoreEvent::Source::touchBar};
};
