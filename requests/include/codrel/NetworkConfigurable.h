#pragma once

#include <memory>

#include "codrel/RequestConfigurable.h"
#include "codrel/SessionProvider.h"

namespace codrel {

// A request configuration with the provider of its session.
class NetworkConfigurable : public RequestConfigurable {
public:
    virtual std::shared_ptr<SessionProvider> sessionProvider() const = 0;
};

}  // namespace codrel
