#include "facetta/CoreEvent.h"

#include <type_traits>
#include <utility>

namespace facetta {

CoreEvent CoreEvent::clickAddFavoriteLocation(std::string regions) {
    return CoreEvent(ClickAddFavoriteLocation{std::move(regions)});
}

CoreEvent CoreEvent::locationChanged(Source source, std::string region) {
    return CoreEvent(LocationChanged{source, std::move(region)});
}

std::string CoreEvent::name() const {
    return std::visit(
        [](const auto& event) -> std::string {
            using Event = std::decay_t<decltype(event)>;
            if constexpr (std::is_same_v<Event, ClickAddFavoriteLocation>) {
                return "Add Favorite Server";
            } else {
                return "Click Location Change";
            }
        },
        value_);
}

std::optional<std::map<std::string, std::string>> CoreEvent::payload() const {
    return std::visit(
        [](const auto& event) -> std::optional<std::map<std::string, std::string>> {
            using Event = std::decay_t<decltype(event)>;
            if constexpr (std::is_same_v<Event, ClickAddFavoriteLocation>) {
                return std::map<std::string, std::string>{{"regions", event.regions}};
            } else {
                return std::map<std::string, std::string>{{"source", std::string(rawValue(event.source))},
                                                          {"region", event.region}};
            }
        },
        value_);
}

std::string_view rawValue(CoreEvent::Source source) {
    switch (source) {
        case CoreEvent::Source::menu:
            return "menu";
        case CoreEvent::Source::window:
            return "window";
        case CoreEvent::Source::touchBar:
            return "touchBar";
    }
    return "menu";
}

}  // namespace facetta
