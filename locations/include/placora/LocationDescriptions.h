#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "parlon/Country.h"
#include "parlon/Group.h"
#include "parlon/LocationResponse.h"
#include "parlon/Region.h"

namespace placora {

// The read-only views through which the client sees the location catalogue.
class LocationDescription {
public:
    virtual ~LocationDescription() = default;

    virtual const std::string& identifier() const = 0;
    virtual const std::string& name() const = 0;
    // Search words.
    virtual const std::vector<std::string>& phrases() const = 0;
};

class CountryDescription : public virtual LocationDescription {
public:
    virtual const std::string& countryCode() const = 0;
};

class RegionDescription : public virtual CountryDescription {
public:
    // The region code used in server requests.
    virtual const std::string& region() const = 0;
    virtual const std::string& via() const = 0;
    virtual const std::string& target() const = 0;
};

class SectionDescription : public virtual LocationDescription {
public:
    virtual const std::optional<std::string>& logo() const = 0;
};

// The backend models seen through the views; each holds its own copy of the model.
std::shared_ptr<const CountryDescription> describe(parlon::Country country);
std::shared_ptr<const RegionDescription> describe(parlon::Region region);
std::shared_ptr<const SectionDescription> describe(parlon::Group group);

// A catalogue's lists through the views, in its order. The views share the catalogue, which never
// changes, instead of each copying its model: a list is described in one allocation.
std::vector<std::shared_ptr<const SectionDescription>> describeSections(
    const std::shared_ptr<const parlon::LocationResponse>& catalogue);
std::vector<std::shared_ptr<const CountryDescription>> describeCountries(
    const std::shared_ptr<const parlon::LocationResponse>& catalogue);
std::vector<std::shared_ptr<const RegionDescription>> describeRegions(
    const std::shared_ptr<const parlon::LocationResponse>& catalogue);

}  // namespace placora
