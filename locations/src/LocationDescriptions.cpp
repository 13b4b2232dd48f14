/*
 * Presents catalogue models through the description interfaces by way of thin views, which refer
 * to a model and hand out its fields without copying them. A single model is taken by value and
 * stored beside its view, while a list of views shares the catalogue that holds the models. Either
 * way the caller gets a shared_ptr that points at the view but owns the whole block behind it, so
 * the model lives as long as the description does.
 */
#include "placora/LocationDescriptions.h"

#include <utility>

namespace placora {

namespace {

// The views read a model they do not own; whoever makes one keeps its model alive beside it.
class CountryModelDescription final : public CountryDescription {
public:
    using Model = parlon::Country;
    using Description = CountryDescription;

    // Binds to the object passed in, so a temporary given here would leave the view dangling.
    explicit CountryModelDescription(const parlon::Country& country) : country_(country) {}

    const std::string& identifier() const override { return country_.id; }
    const std::string& name() const override { return country_.name; }
    const std::vector<std::string>& phrases() const override { return country_.phrases; }
    const std::string& countryCode() const override { return country_.code; }

private:
    const parlon::Country& country_;
};

// identifier() and region() are different keys: the first is the region's id, the second the
// region code by which addresses are matched.
class RegionModelDescription final : public RegionDescription {
public:
    using Model = parlon::Region;
    using Description = RegionDescription;

    explicit RegionModelDescription(const parlon::Region& region) : region_(region) {}

    const std::string& identifier() const override { return region_.id; }
    const std::string& name() const override { return region_.name; }
    const std::vector<std::string>& phrases() const override { return region_.phrases; }
    const std::string& countryCode() const override { return region_.countryCode; }
    const std::string& region() const override { return region_.region; }
    const std::string& via() const override { return region_.via; }
    const std::string& target() const override { return region_.target; }

private:
    const parlon::Region& region_;
};

// A catalogue group is shown to callers as a section; its logo is optional and is passed on as it
// is, empty or not.
class GroupModelDescription final : public SectionDescription {
public:
    using Model = parlon::Group;
    using Description = SectionDescription;

    explicit GroupModelDescription(const parlon::Group& group) : group_(group) {}

    const std::string& identifier() const override { return group_.id; }
    const std::string& name() const override { return group_.name; }
    const std::vector<std::string>& phrases() const override { return group_.phrases; }
    const std::optional<std::string>& logo() const override { return group_.logo; }

private:
    const parlon::Group& group_;
};

// One model with its view, in one allocation.
template <class View>
std::shared_ptr<const typename View::Description> describeOwned(typename View::Model model) {
    struct Owned {
        // The parameter is called m so that view(model) names the member and not the argument,
        // which is gone once the constructor returns.
        explicit Owned(typename View::Model m) : model(std::move(m)), view(model) {}
        // A copy's view would still refer to the model of the object it was copied from.
        Owned(const Owned&) = delete;
        Owned& operator=(const Owned&) = delete;

        // Must stay declared before the view: members are built in this order and destroyed in
        // reverse, so the view never refers to a model that is not there.
        const typename View::Model model;
        const View view;
    };
    const auto owned = std::make_shared<const Owned>(std::move(model));
    // Shares ownership of the whole block while pointing at the view inside it.
    return std::shared_ptr<const typename View::Description>(owned, &owned->view);
}

// Views of a list of the catalogue's models, all in one allocation that shares the catalogue.
template <class View>
std::vector<std::shared_ptr<const typename View::Description>> describeShared(
    const std::shared_ptr<const parlon::LocationResponse>& catalogue,
    const std::vector<typename View::Model>& models) {
    struct Views {
        // Keeps the models alive for the views in the list; the models passed in must therefore
        // belong to this catalogue.
        std::shared_ptr<const parlon::LocationResponse> catalogue;
        std::vector<View> list;
    };
    const auto views = std::make_shared<Views>();
    views->catalogue = catalogue;
    views->list.reserve(models.size());
    // By reference, so that each view binds to the catalogue's element and not to a loop copy.
    for (const auto& model : models) views->list.emplace_back(model);
    std::vector<std::shared_ptr<const typename View::Description>> descriptions;
    descriptions.reserve(models.size());
    // Addresses are taken only once the list is complete, as growth could move the views. Each
    // pointer owns the shared block: of three descriptions, keeping one keeps all three views and
    // the catalogue.
    for (const View& view : views->list) descriptions.emplace_back(views, &view);
    return descriptions;
}

}  // namespace

// Takes the country by value, so a caller that passes one out of a catalogue gets a description
// that no longer depends on that catalogue.
std::shared_ptr<const CountryDescription> describe(parlon::Country country) {
    return describeOwned<CountryModelDescription>(std::move(country));
}

std::shared_ptr<const RegionDescription> describe(parlon::Region region) {
    return describeOwned<RegionModelDescription>(std::move(region));
}

std::shared_ptr<const SectionDescription> describe(parlon::Group group) {
    return describeOwned<GroupModelDescription>(std::move(group));
}

// The catalogue must not be null here or in the two functions below, since it is dereferenced at
// once.
std::vector<std::shared_ptr<const SectionDescription>> describeSections(
    const std::shared_ptr<const parlon::LocationResponse>& catalogue) {
    return describeShared<GroupModelDescription>(catalogue, catalogue->groups());
}

std::vector<std::shared_ptr<const CountryDescription>> describeCountries(
    const std::shared_ptr<const parlon::LocationResponse>& catalogue) {
    return describeShared<CountryModelDescription>(catalogue, catalogue->countries());
}

std::vector<std::shared_ptr<const RegionDescription>> describeRegions(
    const std::shared_ptr<const parlon::LocationResponse>& catalogue) {
    return describeShared<RegionModelDescription>(catalogue, catalogue->regions());
}

}  // namespace placora
