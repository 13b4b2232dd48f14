#pragma once

#include "tessary/Observer.h"

namespace facetta {

// Hears an item's favourite state: a region's mark, or whether all of a country's regions are
// favourites.
class FavoritesObserver : public virtual tessary::Observer {
public:
    virtual void favoriteStatusDidChange(bool isFavorite) = 0;
};

}  // namespace facetta
