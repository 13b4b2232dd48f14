#pragma once

#include "DelegatingSessionProvider.h"

namespace codrel::detail {

// The ephemeral configuration: cookies in a jar of the session's own, nothing kept.
class EphemeralSessionProvider : public DelegatingSessionProvider {
public:
    explicit EphemeralSessionProvider(std::shared_ptr<SessionDelegateWrapper> delegate)
        : DelegatingSessionProvider(platform::URLSessionConfiguration::ephemeral(), std::move(delegate)) {}
};

}  // namespace codrel::detail
