#pragma once

#include <memory>
#include <vector>

namespace facetta {

class CountryRowItem;
class RegionRowItem;

// The double-VPN country ("A1") first, then by lower-cased name; stable.
void sortCountries(std::vector<std::shared_ptr<CountryRowItem>>& countries);
// By name, case-sensitive, in code-point order after canonical composition; stable.
void sortRegions(std::vector<std::shared_ptr<RegionRowItem>>& regions);

}  // namespace facetta
