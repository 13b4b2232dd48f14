#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "facetta/CoreEvent.h"

namespace {

using facetta::CoreEvent;
using Payload = std::map<std::string, std::string>;

TEST(CoreEventTests, NamesAndPayloads) {
    struct Case {
        CoreEvent event;
        std::string name;
        Payload payload;
    };
    const Case cases[] = {
        {CoreEvent::clickAddFavoriteLocation("fr-par | fr-lyo |"),
         "Add Favorite Server",
         {{"regions", "fr-par | fr-lyo |"}}},
        {CoreEvent::locationChanged(CoreEvent::Source::window, "de-ber"),
         "Click Location Change",
         {{"source", "window"}, {"region", "de-ber"}}},
        {CoreEvent::locationChanged(CoreEvent::Source::touchBar, ""),
         "Click Location Change",
         {{"source", "touchBar"}, {"region", ""}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.event.name(), c.name);
        EXPECT_EQ(c.event.payload(), std::optional<Payload>(c.payload)) << c.name;
    }
}

TEST(CoreEventTests, SourcesReadBackByTheirExactRawValues) {
    for (const auto source : platform::allCases<CoreEvent::Source>()) {
        EXPECT_EQ(platform::fromRaw<CoreEvent::Source>(rawValue(source)), source);
    }
    EXPECT_EQ(platform::fromRaw<CoreEvent::Source>("touchbar"), std::nullopt);
    EXPECT_EQ(rawValue(CoreEvent::Source::menu), "menu");
}

}  // namespace
