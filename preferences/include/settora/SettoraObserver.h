#pragma once

#include <vector>

#include "settora/PreferenceKey.h"
#include "tessary/Observer.h"

namespace settora {

class Settora;

class SettoraObserver : public virtual tessary::Observer {
public:
    // The keys changed, in the order of the changes, repeats kept; empty for a batch that
    // changed nothing.
    virtual void settora(Settora& settora, const std::vector<PreferenceKey>& didUpdatePreferences) = 0;
};

}  // namespace settora
