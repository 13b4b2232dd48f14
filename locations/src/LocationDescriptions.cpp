#include "placora/LocationDescriptions.h"

#include <utility>

namespace placora {

namespace {

class CountryModelDescription final : public CountryDescription {
public:
    explicit CountryModelDescription(parlon::Country country) : country_(std::move(country)) {}

    const std::string& identifier() const override { return country_.id; }
    const std::string& name() const override { return country_.name; }
    const std::vector<std::string>& phrases() const override { return country_.phrases; }
    const std::string& countryCode() const override { return country_.code; }

private:
    const parlon::Country country_;
};

class RegionModelDescription final : public RegionDescription {
public:
    explicit RegionModelDescription(parlon::Region region) : region_(std::move(region)) {}

    const std::string& identifier() const override { return region_.id; }
    const std::string& name() const override { return region_.name; }
    const std::vector<std::string>& phrases() const override { return region_.phrases; }
    const std::string& countryCode() const override { return region_.countryCode; }
    const std::string& region() const override { return region_.region; }
    const std::string& via() const override { return region_.via; }
    const std::string& target() const override { return region_.target; }

private:
    const parlon::Region region_;
};

class GroupModelDescription final : public SectionDescription {
public:
    explicit GroupModelDescription(parlon::Group group) : group_(std::move(group)) {}

    const std::string& identifier() const override { return group_.id; }
    const std::string& name() const override { return group_.name; }
    const std::vector<std::string>& phrases() const override { return group_.phrases; }
    const std::optional<std::string>& logo() const override { return group_.logo; }

private:
    const parlon::Group group_;
};

}  // namespace

std::shared_ptr<const CountryDescription> describe(parlon::Country country) {
    return std::make_shared<const CountryModelDescription>(std::move(country));
}

std::shared_ptr<const RegionDescription> describe(parlon::Region region) {
    return std::make_shared<const RegionModelDescription>(std::move(region));
}

std::shared_ptr<const SectionDescription> describe(parlon::Group group) {
    return std::make_shared<const GroupModelDescription>(std::move(group));
}

}  // namespace placora
