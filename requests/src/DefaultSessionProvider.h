#pragma once

#include "DelegatingSessionProvider.h"

namespace codrel::detail {

// The default configuration: cookies in the process-wide jar.
class DefaultSessionProvider : public DelegatingSessionProvider {
public:
    explicit DefaultSessionProvider(std::shared_ptr<SessionDelegateWrapper> delegate)
        : DelegatingSessionProvider(platform::URLSessionConfiguration::defaultConfiguration(),
                                    std::move(delegate)) {}
};

}  // namespace codrel::detail
