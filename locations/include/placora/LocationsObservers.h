#pragma once

#include <string>

#include "tessary/Observer.h"

namespace placora {

class Placora;

// Observers register with the module under this type.
class LocationsObserver : public virtual tessary::Observer {};

// Hears quality results: one per measured region, then one when a whole reload is done.
class QualitiesReloadObserver : public virtual LocationsObserver {
public:
    virtual void qualitiesDidChange(Placora& placora) = 0;
    virtual void qualityDidChange(Placora& placora, const std::string& item) = 0;
};

// Hears that the provider's catalogue or addresses changed (the locations list rebuilds).
class LocationsReloadObserver : public virtual LocationsObserver {
public:
    virtual void locationsDidChange(Placora& placora) = 0;
};

}  // namespace placora
